// The checks in-process: the request of the 300 x 40 benchmark schema checked against it (goal: at
// most 5 ms) and one field's value checked as the tester leaves the field (goal: at most 1 ms).
#include "SchemaGenerator.h"
#include "checks/FieldChecker.h"
#include "checks/SchemaValidator.h"
#include "platform/schema/SchemaModel.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qev;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString path = bench::writeSchemaPair(dir.path());
    std::shared_ptr<const schema::Schema> model = schema::Schema::load(path);
    std::shared_ptr<const checks::SchemaValidator> validator = checks::SchemaValidator::compile(path);
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A value the field's type takes: its first enumeration value, a date, a number or a text.
QString valueFor(const schema::Element& field) {
    const schema::Type type = field.dataType();
    const QStringList values = type.enumerationValuesInEffect();
    if (!values.isEmpty())
        return values.first();
    const QString base = type.isBuiltIn() ? type.name() : type.builtInBaseName();
    if (base == QLatin1String("date"))
        return QStringLiteral("2024-03-05");
    if (base == QLatin1String("int"))
        return QStringLiteral("42");
    return QStringLiteral("text");
}

// The request of one request type with every field filled in, as a generated tab assembles it.
QString requestOf(int type) {
    const schema::Element envelope = fixture().model->envelopeElement();
    const schema::Element requestType = envelope.childElements().at(static_cast<std::size_t>(type));
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<%1><%2>")
                       .arg(envelope.name(), requestType.name());
    for (const schema::Element& field : requestType.childElements())
        text += QStringLiteral("<%1>%2</%1>").arg(field.name(), valueFor(field));
    return text + QStringLiteral("</%1></%2>").arg(requestType.name(), envelope.name());
}

void BM_RequestCheck(benchmark::State& state) {
    const QString request = requestOf(150);
    const checks::ValidationReport report = fixture().validator->validateText(request);
    if (!report.valid())
        state.SkipWithError(checks::describe(report.problems.front()).toStdString().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().validator->validateText(request));
    state.counters["request_bytes"] = static_cast<double>(request.toUtf8().size());
}
BENCHMARK(BM_RequestCheck)->Unit(benchmark::kMillisecond);

void BM_FieldCheck(benchmark::State& state) {
    static const std::unique_ptr<checks::FieldChecker> checker =
        checks::FieldChecker::build(*fixture().model);
    // F6 is an int field; every other value is wrong, so both verdicts are timed.
    const QString values[] = {QStringLiteral("42"), QStringLiteral("forty-two")};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            checker->problem(QStringLiteral("Request150"), QStringLiteral("F6"), values[i++ & 1]));
}
BENCHMARK(BM_FieldCheck)->Unit(benchmark::kMillisecond);

void BM_CompileSchemaAndFieldChecks(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(checks::SchemaValidator::compile(fixture().path));
        benchmark::DoNotOptimize(checks::FieldChecker::build(*fixture().model));
    }
}
BENCHMARK(BM_CompileSchemaAndFieldChecks)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
