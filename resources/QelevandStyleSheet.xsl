<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- QelevandStyleSheet.xsl - shows a Qelevand XML result in a browser: the
     result text as preformatted text, section headers as headings, anchors as
     link targets and every result table under a caption naming it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="ISO-8859-1"/>

  <xsl:template match="/">
    <html>
      <head>
        <title>Qelevand results</title>
        <style type="text/css">
          body { background-color: white; font-family: "Courier New", monospace; font-size: 8pt; }
          pre { margin: 0; }
          h2 { font-family: verdana, helvetica, sans-serif; font-size: 11pt; color: #203060; }
          .table { border-left: 2px solid #c8d0e0; padding-left: 6px; margin: 6px 0; }
          .caption { font-family: verdana, helvetica, sans-serif; font-size: 7pt; color: gray; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="Qelevand"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Qelevand">
    <xsl:apply-templates/>
  </xsl:template>

  <xsl:template match="data">
    <pre><xsl:value-of select="."/></pre>
  </xsl:template>

  <!-- An empty data element between two pieces shows nothing. -->
  <xsl:template match="data[normalize-space(.) = '']"/>

  <xsl:template match="header">
    <h2><xsl:value-of select="normalize-space(.)"/></h2>
  </xsl:template>

  <xsl:template match="A">
    <a name="{@NAME}"></a>
  </xsl:template>

  <!-- Any other element is a result table: its name and attributes as a
       caption, its text preformatted. -->
  <xsl:template match="*">
    <div class="table">
      <div class="caption">
        <xsl:value-of select="name()"/>
        <xsl:for-each select="@*[name() != 'time']">
          <xsl:text> </xsl:text>
          <xsl:value-of select="name()"/>
          <xsl:text>: </xsl:text>
          <xsl:value-of select="."/>
        </xsl:for-each>
      </div>
      <pre><xsl:apply-templates/></pre>
    </div>
  </xsl:template>

  <!-- Blank text between the pieces of the document is not shown. -->
  <xsl:template match="Qelevand/text()"/>
</xsl:stylesheet>
