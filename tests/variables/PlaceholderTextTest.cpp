// The resolver of placeholders: how texts are read, where values come from, how they are written into XML
// and what is refused.
#include "variables/PlaceholderText.h"
#include "variables/BuiltInValues.h"
#include "variables/SecretMask.h"
#include "variables/VariableError.h"
#include "variables/VariableSources.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace qev::variables;

namespace {

// Checks how placeholders are parsed, resolved and refused, and how secrets are masked. A text is
// parsed once into a PlaceholderText and then resolved against a VariableSources, which holds one
// layer of values for each origin plus the clock and the sequence number for built-in values.
// layer() makes such a layer and labels it with its origin's name; resolved() joins parsing and
// resolving over the sample values. Faults of either step arrive as VariableError, and most
// refusal tests compare the whole message.
std::shared_ptr<VariableLayer> layer(ValueOrigin origin,
                                     std::initializer_list<std::pair<QString, QString>> values) {
    auto made = std::make_shared<VariableLayer>(origin, originName(origin));
    for (const auto& [name, value] : values)
        made->set(name, value);
    return made;
}

// Values are stored raw, and escaping is left to the place where they are inserted. "quote" mixes
// both quote signs with a tab and a line break to show how attributes differ from element text;
// the fragments serve the xml: prefix, three of them to be refused.
VariableSources sampleSources() {
    VariableSources sources;
    sources.setLayer(
        layer(ValueOrigin::Environment,
              {{"name", "a<b&c"},
               {"quote", "say \"hi\" 'x'\tand\nmore"},
               {"frag", "<b>bold</b> &amp; <i x='1'/>"},
               {"badFrag", "<b>open"},
               {"entityFrag", "&undeclared;"},
               {"doctypeFrag", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>"},
               {"cdataEnd", "a]]>b"},
               {"empty", ""}}));
    return sources;
}

// The text comes from the argument; "case.xml" is the name that messages give as its place.
// Sources are built anew for each call, so cases cannot affect one another.
QString resolved(const QString& text, TextKind kind) {
    return PlaceholderText::parse(text, kind, TextPlace::file("case.xml")).resolve(sampleSources());
}

struct ResolveCase {
    const char* text;
    TextKind kind;
    const char* expected;
};

TEST(PlaceholderText, ResolvesEachPlaceholderAsItStands) {
    // The context of each placeholder decides the escaping. In an attribute, quotes become
    // entities and tab and line break become &#9; and &#10;, since an XML parser would otherwise
    // turn them into spaces; in element text they stay. CDATA and comments take the value raw. A
    // ">" inside a quoted attribute does not end the tag. "$${" gives a literal "${", while "$$"
    // or "$" without a brace is left alone.
    const ResolveCase cases[] = {
        {"${name}", TextKind::Plain, "a<b&c"},
        {"x ${name} y ${name}", TextKind::Plain, "x a<b&c y a<b&c"},
        {"<r>${name}</r>", TextKind::Xml, "<r>a&lt;b&amp;c</r>"},
        {"<r v=\"${quote}\"/>", TextKind::Xml, "<r v=\"say &quot;hi&quot; &apos;x&apos;&#9;and&#10;more\"/>"},
        {"<r v='${name}'>${name}</r>", TextKind::Xml, "<r v='a&lt;b&amp;c'>a&lt;b&amp;c</r>"},
        {"<r a=\">\" b=\"${name}\"/>", TextKind::Xml, "<r a=\">\" b=\"a&lt;b&amp;c\"/>"},
        {"<r>${quote}</r>", TextKind::Xml, "<r>say \"hi\" 'x'\tand\nmore</r>"},
        {"<r>${xml:frag}</r>", TextKind::Xml, "<r><b>bold</b> &amp; <i x='1'/></r>"},
        {"<r><![CDATA[${name}]]></r>", TextKind::Xml, "<r><![CDATA[a<b&c]]></r>"},
        {"<r><!-- ${name} --></r>", TextKind::Xml, "<r><!-- a<b&c --></r>"},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]><?pi x?><r>${name}</r>", TextKind::Xml,
         "<!DOCTYPE r [<!ELEMENT r ANY>]><?pi x?><r>a&lt;b&amp;c</r>"},
        {"$${name} and <r a=\"$${x}\">$${</r>", TextKind::Xml, "${name} and <r a=\"${x}\">${</r>"},
        {"$$ $ {name} $", TextKind::Plain, "$$ $ {name} $"},
        {"<r>[${empty}]</r>", TextKind::Xml, "<r>[]</r>"},
        {"no placeholders <r a=\"'\"/>", TextKind::Xml, "no placeholders <r a=\"'\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resolved(QString::fromUtf8(c.text), c.kind), QString::fromUtf8(c.expected));
    }
}

struct FaultCase {
    const char* text;
    TextKind kind;
    const char* message; // the whole message
};

TEST(PlaceholderText, RefusesWhatCannotBeResolvedNamingPlaceholderAndPlace) {
    // Keeps the env: case below undefined on any machine.
    qunsetenv("QEV_TEST_NEVER_SET");
    const FaultCase cases[] = {
        {"<r>${a${b}}</r>", TextKind::Xml,
         "Nested placeholder ${a${b}: a placeholder cannot hold another (write $${ for a literal ${) at "
         "case.xml, "
         "line 1"},
        {"one\n${abc\n}", TextKind::Plain, "Placeholder not closed: ${abc at case.xml, line 2"},
        {"${}", TextKind::Plain, "Placeholder without a name: ${} at case.xml, line 1"},
        {"${a b}", TextKind::Plain,
         "Not a placeholder name: ${a b} (a name holds letters, digits, '_', '-' and '.') at case.xml, line "
         "1"},
        {"${foo:bar}", TextKind::Plain,
         "Unknown placeholder ${foo:bar} (the prefixes are xml:, env: and random:N with N from 1 to 1000) at "
         "case.xml, line 1"},
        {"${random:0}", TextKind::Plain,
         "Unknown placeholder ${random:0} (the prefixes are xml:, env: and random:N with N from 1 to 1000) "
         "at "
         "case.xml, line 1"},
        {"<r ${name}=\"1\"/>", TextKind::Xml,
         "Placeholder ${name} stands inside markup; a value can stand only in element text or an attribute "
         "value "
         "at case.xml, line 1"},
        {"<r a=\"${xml:frag}\"/>", TextKind::Xml,
         "Placeholder ${xml:frag} inserts markup and can stand only in the element text of an XML document "
         "at "
         "case.xml, line 1"},
        {"${xml:frag}", TextKind::Plain,
         "Placeholder ${xml:frag} inserts markup and can stand only in the element text of an XML document "
         "at "
         "case.xml, line 1"},
        {"<r>\n\n${missing} ${missing}</r>", TextKind::Xml,
         "Undefined placeholder ${missing} at case.xml, line 3"},
        {"<r>${xml:missing}</r>", TextKind::Xml, "Undefined placeholder ${xml:missing} at case.xml, line 1"},
        {"${env:QEV_TEST_NEVER_SET}", TextKind::Plain,
         "Undefined placeholder ${env:QEV_TEST_NEVER_SET} at case.xml, line 1: the environment variable "
         "QEV_TEST_NEVER_SET is not set"},
        {"<r><![CDATA[${cdataEnd}]]></r>", TextKind::Xml,
         "The value of ${cdataEnd} at case.xml, line 1 holds \"]]>\" and cannot stand in a CDATA section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            resolved(QString::fromUtf8(c.text), c.kind);
            ADD_FAILURE() << "resolved";
        } catch (const VariableError& e) {
            // Equality, not a search for a part, so any change in wording has to be made in the
            // table too.
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(PlaceholderText, MarkupThatIsNotWellFormedOrDeclaresEntitiesIsRefused) {
    // An unclosed tag, an undeclared entity and a DOCTYPE that declares its own entity are refused
    // alike, with the same beginning of the message.
    for (const char* name : {"badFrag", "entityFrag", "doctypeFrag"}) {
        SCOPED_TRACE(name);
        try {
            resolved(QStringLiteral("<r>\n${xml:%1}</r>").arg(QLatin1String(name)), TextKind::Xml);
            ADD_FAILURE() << "resolved";
        } catch (const VariableError& e) {
            // Only the beginning is compared, because the reason after the colon depends on the
            // fragment.
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("The value of ${xml:%1} at case.xml, line 2 is not well-formed XML: ")
                    .arg(name)))
                << e.what();
        }
    }
}

TEST(PlaceholderText, AFieldIsNamedAsTheCallerNamesIt) {
    // Parsing stays outside the try: an unknown name is no fault until the text is resolved. A
    // field has no line, so the message ends with the caller's name for it.
    const auto text =
        PlaceholderText::parse("https://${host}/soap", TextKind::Plain, TextPlace::field("--to"));
    try {
        text.resolve(VariableSources());
        ADD_FAILURE() << "resolved";
    } catch (const VariableError& e) {
        EXPECT_EQ(e.message(), "Undefined placeholder ${host} at --to");
    }
}

TEST(PlaceholderText, TheNearestSourceWinsAndBuiltInsComeLast) {
    // The order of this array is the precedence under test. The layers are also set in this order,
    // so a rule by which the last one set wins would fail in the first round.
    const ValueOrigin nearestFirst[] = {ValueOrigin::Taken, ValueOrigin::DataRow, ValueOrigin::CommandLine,
                                        ValueOrigin::Environment, ValueOrigin::SuiteVariables};
    VariableSources sources;
    // The built-in seq is 7, yet each layer below defines seq as well and hides it until the last
    // layer is cleared.
    sources.setSequence(7);
    for (ValueOrigin origin : nearestFirst)
        sources.setLayer(layer(origin, {{"v", originName(origin)}, {"seq", "from " + originName(origin)}}));
    const auto text = PlaceholderText::parse("${v}|${seq}", TextKind::Plain, TextPlace::field("f"));
    for (ValueOrigin origin : nearestFirst) {
        SCOPED_TRACE(originName(origin).toStdString());
        EXPECT_EQ(text.resolve(sources), originName(origin) + "|from " + originName(origin));
        // Has to run before clearLayer(), which removes the very layer being checked and lets the
        // next one show through in the following round.
        EXPECT_EQ(sources.find("v").layer->origin(), origin);
        sources.clearLayer(origin);
    }
    // parse() makes a new text here and leaves the old one alone. The old one could no longer be
    // resolved, since v has gone with the last layer.
    EXPECT_EQ(text.parse("${seq}", TextKind::Plain, TextPlace::field("f")).resolve(sources), "7");
}

TEST(PlaceholderText, BuiltInValues) {
    VariableSources sources;
    // The offset is -12600 seconds, written -03:30: negative and not a whole hour, so sign and
    // minutes are both tested. The single digits and 89 milliseconds check the padding, .089.
    const QDateTime fixed(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, -(3 * 3600 + 1800));
    sources.setClock(fixed);
    sources.setSequence(42);
    // Two uuid placeholders in one text show that each occurrence draws a value of its own. Thirty
    // random digits are more than a 64-bit integer can hold.
    const QString out =
        PlaceholderText::parse("${now}|${today}|${seq}|${uuid}|${uuid}|${random:6}|${random:30}",
                               TextKind::Plain, TextPlace::field("f"))
            .resolve(sources);
    const QStringList parts = out.split(u'|');
    // Fatal, because the parts are indexed up to 6 below.
    ASSERT_EQ(parts.size(), 7);
    EXPECT_EQ(parts[0], "2026-03-04T05:06:07.089-03:30");
    EXPECT_EQ(parts[1], "2026-03-04");
    EXPECT_EQ(parts[2], "42");
    const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    EXPECT_TRUE(uuid.match(parts[3]).hasMatch()) << parts[3].toStdString();
    EXPECT_NE(parts[3], parts[4]);
    // The first digit is never zero, so the number keeps its full length when read as a number.
    EXPECT_TRUE(QRegularExpression("^[1-9][0-9]{5}$").match(parts[5]).hasMatch()) << parts[5].toStdString();
    EXPECT_TRUE(QRegularExpression("^[1-9][0-9]{29}$").match(parts[6]).hasMatch()) << parts[6].toStdString();
    // The time read when resolving carries the machine's own offset.
    sources = VariableSources();
    const QString now =
        PlaceholderText::parse("${now}", TextKind::Plain, TextPlace::field("f")).resolve(sources);
    // Only the shape can be checked, as time and offset vary. The offset must be numeric: at UTC
    // the pattern wants +00:00 and would refuse a "Z".
    EXPECT_TRUE(
        QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)").match(now).hasMatch())
        << now.toStdString();
}

TEST(PlaceholderText, ProcessEnvironment) {
    qputenv("QEV_TEST_TOKEN", "t<k");
    // The variable is in none of the sample layers, so the value comes from the process. It is
    // escaped like any other value, in the attribute and in the text.
    EXPECT_EQ(resolved("<r t=\"${env:QEV_TEST_TOKEN}\">${env:QEV_TEST_TOKEN}</r>", TextKind::Xml),
              "<r t=\"t&lt;k\">t&lt;k</r>");
    qunsetenv("QEV_TEST_TOKEN");
}

TEST(PlaceholderText, ReadOnceResolvedAgainstOtherSources) {
    const auto text =
        PlaceholderText::parse("<r id=\"${id}\">${id}</r>", TextKind::Xml, TextPlace::file("f"));
    // The name occurs twice in the text but is listed once.
    EXPECT_EQ(text.variableNames(), QStringList{"id"});
    VariableSources sources;
    for (const QString id : {"1", "a&b"}) {
        // Replaces the layer of the same origin: in the second round "a&b" is seen and no longer
        // "1".
        sources.setLayer(layer(ValueOrigin::DataRow, {{"id", id}}));
        // The form for element text also serves the attribute here, because neither value holds a
        // quote, tab or line break, where the two forms differ.
        const QString escaped = escapeForXml(id, XmlContext::Text);
        EXPECT_EQ(text.resolve(sources), "<r id=\"" + escaped + "\">" + escaped + "</r>");
    }
}

TEST(SecretMask, HidesEverySecretAsWrittenAndAsEscaped) {
    VariableSources sources;
    auto environment = std::make_shared<VariableLayer>(ValueOrigin::Environment, "demo.env");
    environment->set("password", "p&ss", true);
    // This secret begins with the other one. Were the shorter hidden first, "-long" would be left
    // standing after the mark.
    environment->set("token", "p&ss-long", true);
    environment->set("user", "anna");
    // An empty secret must not hide anything, as an empty string is found at every position of a
    // text.
    environment->set("blank", "", true);
    sources.setLayer(environment);
    const SecretMask mask(sources.secretValues());
    const QString text = "anna p&ss p&amp;ss p&ss-long p&amp;ss-long";
    // Each secret goes both raw and as escaped for XML, and the mark has four dots whatever the
    // length, so it does not tell how long the secret is.
    EXPECT_EQ(mask.mask(text), "anna •••• •••• •••• ••••");
    // The overload for bytes has to give the same result in UTF-8.
    EXPECT_EQ(mask.mask(text.toUtf8()), QString("anna •••• •••• •••• ••••").toUtf8());
    // A mask without secrets returns the text unchanged.
    EXPECT_EQ(SecretMask().mask(text), text);
}

} // namespace
