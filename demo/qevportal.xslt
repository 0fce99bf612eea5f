<?xml version="1.0" encoding="UTF-8"?>
<!--
  Default stylesheet of qevtester: shows any response document as plain HTML, without script or
  anything loaded from elsewhere.
  - an element with structure becomes a section under a heading with its name;
  - its simple children (and attributes) that occur once are name/value rows;
  - children repeated under one name become a table: one column per child element name, one row
    per occurrence;
  - an error answer (Response/ResponseError with ErrorCode and ErrorMessage) is a red error box.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:libxslt="http://xmlsoft.org/XSLT/namespace" exclude-result-prefixes="libxslt">
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-system="about:legacy-compat"/>

  <xsl:template match="/">
    <html>
      <head>
        <title>
          <xsl:value-of select="name(*)"/>
        </title>
        <style>
          body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; margin: 12px; color: #202020; background: #ffffff; }
          h1 { font-size: 14pt; margin: 0 0 8px 0; color: #1f3f6f; }
          h2 { font-size: 12pt; margin: 12px 0 6px 0; color: #1f3f6f; }
          h3, h4 { font-size: 10.5pt; margin: 10px 0 4px 0; color: #1f3f6f; }
          .section { margin-left: 12px; }
          table { border-collapse: collapse; margin: 4px 0 8px 0; }
          th, td { border: 1px solid #b8c4d6; padding: 3px 8px; text-align: left; vertical-align: top; }
          table.fields th { background: #eef2f8; font-weight: bold; min-width: 120px; }
          table.rows th { background: #dde6f3; }
          table.rows tr:nth-child(even) td { background: #f6f8fb; }
          table.nested { margin: 0; }
          table.nested th, table.nested td { border-color: #d8dee8; padding: 1px 4px; }
          .count { color: #707070; font-weight: normal; }
          .value { white-space: pre-wrap; overflow-wrap: anywhere; }
          .error { border: 2px solid #c00000; background: #fde8e8; color: #800000; padding: 8px 12px; margin: 8px 0; }
          .error h2 { color: #c00000; margin-top: 0; }
          .error .message { white-space: pre-wrap; overflow-wrap: anywhere; font-family: "DejaVu Sans Mono", monospace; margin: 0; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="*" mode="section"/>
      </body>
    </html>
  </xsl:template>

  <!-- An element as a section: heading, its single values, then its structured and repeated children. -->
  <xsl:template match="*" mode="section">
    <div class="section">
      <xsl:call-template name="heading"/>
      <xsl:call-template name="content"/>
    </div>
  </xsl:template>

  <xsl:template match="ResponseError" mode="section">
    <div class="error">
      <h2>
        <xsl:text>Error</xsl:text>
        <xsl:if test="ErrorCode">
          <xsl:text> </xsl:text>
          <span class="code">
            <xsl:value-of select="ErrorCode"/>
          </span>
        </xsl:if>
      </h2>
      <p class="message">
        <xsl:value-of select="ErrorMessage"/>
      </p>
    </div>
  </xsl:template>

  <xsl:template name="heading">
    <xsl:param name="suffix"/>
    <xsl:variable name="level" select="count(ancestor::*) + 1"/>
    <xsl:variable name="tag">
      <xsl:choose>
        <xsl:when test="$level &lt; 4">
          <xsl:value-of select="concat('h', $level)"/>
        </xsl:when>
        <xsl:otherwise>h4</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:element name="{$tag}">
      <xsl:value-of select="name()"/>
      <xsl:if test="$suffix">
        <span class="count">
          <xsl:value-of select="$suffix"/>
        </span>
      </xsl:if>
    </xsl:element>
  </xsl:template>

  <!-- The names of a list of elements, each once, in the order of their first occurrence, as
       <n n="name" .../>: one sort of the list rather than a look-up per element. An element named as
       its preceding sibling adds no name and no earlier occurrence, so such runs are listed once. -->
  <xsl:template name="names">
    <xsl:param name="elements"/>
    <xsl:call-template name="distinct">
      <xsl:with-param name="listed">
        <xsl:for-each select="$elements[not(name() = name(preceding-sibling::*[1]))]">
          <n n="{name()}" r="{position()}" c="0"/>
        </xsl:for-each>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>
  <!-- The names of the children of a group of elements, each once, in the order of their first
       occurrence. A member whose children carry the same names in the same order as those of the
       member before it adds nothing, so the children of a long list of rows of one shape are
       listed once. -->
  <xsl:template name="column-names">
    <xsl:param name="group"/>
    <xsl:call-template name="distinct">
      <xsl:with-param name="listed">
        <xsl:for-each select="$group">
          <xsl:variable name="row" select="position()"/>
          <xsl:variable name="shape">
            <xsl:for-each select="*">
              <xsl:value-of select="concat(name(), ' ')"/>
            </xsl:for-each>
          </xsl:variable>
          <!-- One step back, whatever its name: a second condition on the step would walk every
               sibling before it. -->
          <xsl:variable name="before" select="preceding-sibling::*[1]"/>
          <xsl:variable name="shape-before">
            <xsl:if test="name($before) = name()">
              <xsl:for-each select="$before/*">
                <xsl:value-of select="concat(name(), ' ')"/>
              </xsl:for-each>
            </xsl:if>
          </xsl:variable>
          <xsl:if test="$row = 1 or string($shape) != string($shape-before)">
            <xsl:for-each select="*">
              <n n="{name()}" r="{$row}" c="{position()}"/>
            </xsl:for-each>
          </xsl:if>
        </xsl:for-each>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>
  <!-- The first <n> of each name in a list of <n n="name" r="row" c="column"/>, in the order of
       (r, c). -->
  <xsl:template name="distinct">
    <xsl:param name="listed"/>
    <xsl:variable name="sorted">
      <xsl:for-each select="libxslt:node-set($listed)/n">
        <xsl:sort select="@n"/>
        <xsl:sort select="@r" data-type="number"/>
        <xsl:sort select="@c" data-type="number"/>
        <xsl:copy-of select="."/>
      </xsl:for-each>
    </xsl:variable>
    <xsl:for-each select="libxslt:node-set($sorted)/n[not(@n = preceding-sibling::n[1]/@n)]">
      <xsl:sort select="@r" data-type="number"/>
      <xsl:sort select="@c" data-type="number"/>
      <xsl:copy-of select="."/>
    </xsl:for-each>
  </xsl:template>
  <xsl:template name="content">
    <xsl:variable name="parent" select="."/>
    <xsl:variable name="listed">
      <xsl:call-template name="names">
        <xsl:with-param name="elements" select="*"/>
      </xsl:call-template>
    </xsl:variable>
    <xsl:variable name="names" select="libxslt:node-set($listed)/n"/>
    <xsl:if test="not(*) and normalize-space(.) != ''">
      <p class="value">
        <xsl:value-of select="."/>
      </p>
    </xsl:if>
    <!-- Children that occur once and hold no elements: name/value rows. -->
    <xsl:variable name="fields">
      <xsl:for-each select="$names">
        <xsl:variable name="name" select="@n"/>
        <xsl:variable name="group" select="$parent/*[name() = $name]"/>
        <xsl:if test="not($group[2]) and not($group/*)">
          <tr>
            <th>
              <xsl:value-of select="$name"/>
            </th>
            <td class="value">
              <xsl:value-of select="$group"/>
            </td>
          </tr>
        </xsl:if>
      </xsl:for-each>
    </xsl:variable>
    <xsl:if test="@* or libxslt:node-set($fields)/tr">
      <table class="fields">
        <xsl:for-each select="@*">
          <tr>
            <th>
              <xsl:value-of select="concat('@', name())"/>
            </th>
            <td class="value">
              <xsl:value-of select="."/>
            </td>
          </tr>
        </xsl:for-each>
        <xsl:copy-of select="$fields"/>
      </table>
    </xsl:if>
    <xsl:for-each select="$names">
      <xsl:variable name="name" select="@n"/>
      <xsl:variable name="group" select="$parent/*[name() = $name]"/>
      <xsl:choose>
          <xsl:when test="$group[1][self::ResponseError]">
            <xsl:apply-templates select="$group" mode="section"/>
          </xsl:when>
          <xsl:when test="$group[2]">
            <xsl:apply-templates select="$group[1]" mode="rows">
              <xsl:with-param name="group" select="$group"/>
            </xsl:apply-templates>
          </xsl:when>
          <xsl:when test="$group/*">
            <xsl:apply-templates select="$group" mode="section"/>
          </xsl:when>
      </xsl:choose>
    </xsl:for-each>
  </xsl:template>

  <!-- A repeated element: one table, a column per child element name, a row per occurrence. -->
  <xsl:template match="*" mode="rows">
    <xsl:param name="group"/>
    <div class="section">
      <xsl:call-template name="heading">
        <xsl:with-param name="suffix" select="concat(' (', count($group), ')')"/>
      </xsl:call-template>
      <table class="rows">
        <xsl:choose>
          <xsl:when test="$group/*">
            <xsl:variable name="listed">
              <xsl:call-template name="column-names">
                <xsl:with-param name="group" select="$group"/>
              </xsl:call-template>
            </xsl:variable>
            <xsl:variable name="columns" select="libxslt:node-set($listed)/n/@n"/>
            <tr>
              <xsl:for-each select="$columns">
                <th>
                  <xsl:value-of select="."/>
                </th>
              </xsl:for-each>
            </tr>
            <xsl:for-each select="$group">
              <xsl:variable name="row" select="."/>
              <tr>
                <xsl:for-each select="$columns">
                  <xsl:variable name="column" select="string(.)"/>
                  <td class="value">
                    <xsl:apply-templates select="$row/*[name() = $column]" mode="cell"/>
                  </td>
                </xsl:for-each>
              </tr>
            </xsl:for-each>
          </xsl:when>
          <xsl:otherwise>
            <tr>
              <th>
                <xsl:value-of select="name()"/>
              </th>
            </tr>
            <xsl:for-each select="$group">
              <tr>
                <td class="value">
                  <xsl:value-of select="."/>
                </td>
              </tr>
            </xsl:for-each>
          </xsl:otherwise>
        </xsl:choose>
      </table>
    </div>
  </xsl:template>

  <!-- A cell: the value, or for a structured value a small table of its parts. -->
  <xsl:template match="*" mode="cell">
    <xsl:choose>
      <xsl:when test="*">
        <table class="nested">
          <xsl:for-each select="*">
            <tr>
              <th>
                <xsl:value-of select="name()"/>
              </th>
              <td class="value">
                <xsl:apply-templates select="." mode="cell"/>
              </td>
            </tr>
          </xsl:for-each>
        </table>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="."/>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:if test="position() != last()">
      <br/>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
