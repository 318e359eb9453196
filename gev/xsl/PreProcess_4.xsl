<?xml version="1.0" encoding="utf-8"?>
<!-- Description preprocessing, step 4 of 4: the elements leave their
     namespace, attributes of other namespaces and blank text go. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:strip-space elements="*"/>
  <xsl:template match="*">
    <xsl:element name="{local-name()}">
      <xsl:apply-templates select="@*|node()"/>
    </xsl:element>
  </xsl:template>
  <xsl:template match="@*">
    <xsl:attribute name="{local-name()}"><xsl:value-of select="."/></xsl:attribute>
  </xsl:template>
  <xsl:template match="@*[namespace-uri()!='']"/>
  <xsl:template match="text()|processing-instruction()|comment()">
    <xsl:copy/>
  </xsl:template>
</xsl:stylesheet>
