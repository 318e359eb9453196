<?xml version="1.0" encoding="utf-8"?>
<!-- Description preprocessing, step 1 of 4: comments go, and the nodes of a
     Group stand among the other nodes. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="@*|node()">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>
  <xsl:template match="comment()"/>
  <xsl:template match="*[local-name()='Group']">
    <xsl:apply-templates select="node()"/>
  </xsl:template>
</xsl:stylesheet>
