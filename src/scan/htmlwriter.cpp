// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/htmlwriter.h"

namespace {
// The style sheet, one rule per entry; each entry's adjacent literals join into a single line of
// the page head. A class named here can be passed as cssClass to HtmlCell, and "cell" is the class
// HtmlCell falls back to when none is given, so renaming or removing a rule changes every cell
// that uses that class.
const char16_t* const kStyleRules[] = {
    u"  body     { font-family: Helvetica,Arial,sans-serif;font-size:10  "
    u";font-weight:normal;background-color:white;margin-left:1px; }",
    u"  h1       { font-family: "
    u"Helvetica,Arial,sans-serif;font-size:150%;font-weight:bold;color:black;font-style:normal }",
    u"  h2       { font-family: "
    u"Helvetica,Arial,sans-serif;font-size:200%;font-weight:bold;color:black;font-style:normal }",
    u"  h3       { font-family: "
    u"Helvetica,Arial,sans-serif;font-size:300%;font-weight:bolder;color:black;font-style:italic;border-"
    u"bottom:solid thin black }",
    u"  p,li     { font-family: "
    u"Helvetica,Arial,sans-serif;font-size:100%;font-weight:normal;line-height:100%;color:black;}",
    u"  a        { font-family: "
    u"Helvetica,Arial,sans-serif;font-size:100%;font-weight:normal;line-height:100%;color:black;}",
    u"  th       { font-family: Helvetica,Arial,sans-serif;font-size:10; color: black; font-style:normal}",
    u"  td.cell       { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"font-style:normal}",
    u"  td.cellcolor  { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:gold; font-style:normal}",
    u"  td.cellgold10 { font-family: Helvetica,Arial,sans-serif;font-size:10; color: black; "
    u"background-color:gold; font-style:normal}",
    u"  td.cellgold12 { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:gold; font-style:normal}",
    u"  td.cellgreen10 { font-family: Helvetica,Arial,sans-serif;font-size:10; color: black; "
    u"background-color:lawngreen; font-style:normal}",
    u"  td.cellgreen12 { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:lawngreen; font-style:normal}",
    u"  td.cellblue10 { font-family: Helvetica,Arial,sans-serif;font-size:10; color: black; "
    u"background-color:powderblue; font-style:normal}",
    u"  td.cellblue12 { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:powderblue; font-style:normal}",
    u"  td.fett       { font-family: Helvetica,Arial,sans-serif;font-size:14; color: black; "
    u"font-style:normal;font-weight:bolder }",
    u"  td.fettnormal { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"font-style:normal;font-weight:bolder }",
    u"  td.grau       { font-family: Helvetica,Arial,sans-serif;font-size:12; color: gray; "
    u"font-style:normal}",
    u"  td.blau       { font-family: Helvetica,Arial,sans-serif;font-size:12; color: blue; "
    u"font-style:normal}",
    u"  td.blaufett   { font-family: Helvetica,Arial,sans-serif;font-size:12; color: blue; "
    u"font-style:normal;font-weight:bolder}",
    u"  td.blaufett14 { font-family: Helvetica,Arial,sans-serif;font-size:14; color: blue; "
    u"font-style:normal;font-weight:bolder}",
    u"  td.rot        { font-family: Helvetica,Arial,sans-serif;font-size:12; color: red; font-style:normal}",
    u"  td.rotfett    { font-family: Helvetica,Arial,sans-serif;font-size:12; color: red; "
    u"font-style:normal;font-weight:bolder}",
    u"  td.gruen      { font-family: Helvetica,Arial,sans-serif;font-size:12; color: green; "
    u"font-style:normal}",
    u"  td.gruenfett  { font-family: Helvetica,Arial,sans-serif;font-size:12; color: green; "
    u"font-style:normal;font-weight:bolder}",
    u"  td.gruenfett14 { font-family: Helvetica,Arial,sans-serif;font-size:14; color: green; "
    u"font-style:normal;font-weight:bolder}",
    u"  td.minus      { font-family: Helvetica,Arial,sans-serif;font-size:12; color: white; "
    u"background-color:crimson; font-style:normal;font-weight:bolder }",
    u"  td.plus       { font-family: Helvetica,Arial,sans-serif;font-size:12; color: white; "
    u"background-color:forestgreen; font-style:normal;font-weight:bolder }",
    u"  td.ang        { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:lawngreen; font-style:normal;font-weight:bolder }",
    u"  td.int        { font-family: Helvetica,Arial,sans-serif;font-size:12; color: white; "
    u"background-color:deepskyblue; font-style:normal;font-weight:bolder }",
    u"  td.auf        { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:chartreuse; font-style:normal;font-weight:bolder }",
    u"  td.rep        { font-family: Helvetica,Arial,sans-serif;font-size:12; color: white; "
    u"background-color:darkblue; font-style:normal;font-weight:bolder }",
    u"  td.aus        { font-family: Helvetica,Arial,sans-serif;font-size:12; color: white; "
    u"background-color:firebrick; font-style:normal;font-weight:bolder }",
    u"  td.tra        { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:goldenrod; font-style:normal;font-weight:bolder }",
    u"  td.ok         { font-family: Helvetica,Arial,sans-serif;font-size:14; color: black; "
    u"background-color:#00FF00; font-style:normal;font-weight:bolder }",
    u"  td.achtung    { font-family: Helvetica,Arial,sans-serif;font-size:14; color: black; "
    u"background-color:yellow; font-style:normal;font-weight:bolder }",
    u"  td.achtung2   { font-family: Helvetica,Arial,sans-serif;font-size:14; color: white; "
    u"background-color:tomato; font-style:normal;font-weight:bolder; font-color:white }",
    u"  td.klein      { font-family: Helvetica,Arial,sans-serif;font-size:10;font-style:italic; color: black "
    u"}",
    u"  td.kleinfett  { font-family: Helvetica,Arial,sans-serif;font-size:10;font-weight:bold; color: black "
    u"}",
    u"  td.kleinnormal { font-family: Helvetica,Arial,sans-serif;font-size:10;font-style:normal; color: "
    u"black }",
    u"  td.kleinhigr  { font-family: Helvetica,Arial,sans-serif;font-size:10; color: black; "
    u"background-color:#F0F8FF; font-style:italic; }",
    u"  td.ZwiSumme   { font-family: Helvetica,Arial,sans-serif;font-size:12; color: black; "
    u"background-color:lightgrey; font-style:normal;font-weight:bolder }",
    u"  td.Summe      { font-family: Helvetica,Arial,sans-serif;font-size:14; color: black; "
    u"background-color:#F0F8FF; font-style:normal;font-weight:bolder }",
};
} // namespace

// Must be called before any other writer on the buffer; callers then append their body lines and
// finish with HtmlEndPage, which closes only body and html.
void HtmlBeginPage(PageBuffer& buffer)
{
    // The buffer is reused for each scan; without clearing it the new page would follow the lines
    // of the last one.
    buffer.clear();
    buffer << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">")
           << QStringLiteral("<!-- KORVAN-DokumentenManager: Bericht -->") << QStringLiteral("<html>")
           << QStringLiteral("<head>") << QStringLiteral(" <style type=\"text/css\">");
    // Each rule becomes its own buffer line, read up to its terminating null.
    for (const char16_t* rule : kStyleRules)
        buffer << QString::fromUtf16(rule);
    // Closes the style and the head, writes a separator comment and opens the body; callers' lines
    // follow directly after "<body>".
    buffer << QStringLiteral(" </style>") << QStringLiteral("</head>")
           << QStringLiteral("<!--------------------------------------------->") << QStringLiteral("<body>");
}

// Builds one cell as a single buffer line; an empty string or a span of zero leaves its attribute
// out. For example, content "x", align "left", valign "top", everything else empty or 0, gives `
// <td  class="cell"  ALIGN=left VALIGN=top>x </td>`.
void HtmlCell(PageBuffer& buffer, const QString& content, const QString& align, const QString& width,
              const QString& cssClass, const QString& valign, int rowspan, const QString& background,
              int colspan)
{
    // An empty class gives "cell", so every cell carries a class from the style sheet.
    QString line = QStringLiteral("   <td  class=\"") +
                   (cssClass.isEmpty() ? QStringLiteral("cell") : cssClass) + QStringLiteral("\" ");
    // Only a positive span is written; zero or a negative value means none.
    if (rowspan > 0)
        line += QStringLiteral(" rowspan=\"") + QString::number(rowspan) + QStringLiteral("\" ");
    if (colspan > 0)
        line += QStringLiteral(" colspan=\"") + QString::number(colspan) + QStringLiteral("\" ");
    // The width is quoted, while align and valign below are written unquoted, so those must be
    // single words such as "left" or "top".
    if (!width.isEmpty())
        line += QStringLiteral(" width=\"") + width + u'"';
    if (!align.isEmpty())
        line += QStringLiteral(" ALIGN=") + align;
    if (!valign.isEmpty())
        line += QStringLiteral(" VALIGN=") + valign;
    // An inline background colour overrides the background of the cell's class.
    if (!background.isEmpty())
        line += QStringLiteral(" style=\"background-color:") + background + u'"';
    // The content goes in as given, followed by a blank before "</td>".
    line += u'>' + content + QStringLiteral(" </td>");
    // Because the cell is exactly one line, a caller can write it into a separate buffer and copy
    // that line over an earlier cell by index, as applyCorrections does.
    buffer << line;
}

// Does not close open tables; the caller must close them first.
void HtmlEndPage(PageBuffer& buffer)
{
    // An empty line, then "</body>" and "</html>", each as its own line.
    buffer << QString() << QStringLiteral("</body>") << QStringLiteral("</html>");
}
