<?xml version="1.0" encoding="utf-8"?>
<!-- Description preprocessing, step 1 of 4: comments go, and the nodes of a
     Group stand among the other nodes. Element names are tested inside the
     templates, not by predicates in match patterns: for such a pattern
     libxslt counts the node's siblings at each test, which makes a long
     description take quadratic time. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="@*|node()" name="copy">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>
  <xsl:template match="comment()"/>
  <xsl:template match="*" priority="0.5">
    <xsl:choose>
      <xsl:when test="local-name()='Group'"><xsl:apply-templates select="node()"/></xsl:when>
      <xsl:otherwise><xsl:call-template name="copy"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
