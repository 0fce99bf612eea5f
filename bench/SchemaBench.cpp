// Speed of the schema model on a large generated schema, and of writing the response table description.
#include "SchemaGenerator.h"
#include "platform/schema/ElementDocumentation.h"
#include "platform/schema/SchemaModel.h"
#include "platform/xml/XmlDocument.h"
#include "platform/schema/ResponseTables.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The directory is created on the first call and lives until the program exits, when its
// destructor deletes it with its content, so the benchmarks share one set of files.
const QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// The first call generates and writes both schemas; later calls only return the stored path.
const QString& requestSchema() {
    static const QString path = qev::bench::writeSchemaPair(folder().path());
    return path;
}

// Every question the form generation and the request assembly ask of each element.
std::size_t walk(const qev::schema::Schema& schema) {
    // The sum has no meaning of its own: it makes each answer count towards the result, so the
    // compiler cannot drop the calls.
    std::size_t answers = 0;
    for (const auto& type : schema.envelopeElement().childElements()) {
        answers += type.name().size() + qev::schema::elementDocumentation(type).size();
        for (const auto& field : type.childElements()) {
            answers += field.name().size() + qev::schema::elementDocumentation(field).size();
            answers += field.dataTypeName().size() + field.isDerived() + field.enumerationValues().size();
            answers += field.minOccurs() + field.maxOccurs().size() + field.isRepeating();
            answers += field.childElements().size();
        }
    }
    return answers;
}

void BM_LoadSchema(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qev::schema::Schema::load(requestSchema()));
}
BENCHMARK(BM_LoadSchema)->Unit(benchmark::kMillisecond);

void BM_WalkEveryElement(benchmark::State& state) {
    // Loaded before the loop, so the timing covers the walk alone.
    auto schema = qev::schema::Schema::load(requestSchema());
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(*schema));
}
BENCHMARK(BM_WalkEveryElement)->Unit(benchmark::kMillisecond);

void BM_LoadAndWalk(benchmark::State& state) {
    // The loaded schema is a temporary that lives to the end of the full expression, long enough
    // for the walk; its destruction is timed too.
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(*qev::schema::Schema::load(requestSchema())));
}
BENCHMARK(BM_LoadAndWalk)->Unit(benchmark::kMillisecond);

// One working document serves all iterations, and the folder passed is the one that holds the
// schema pair.
void BM_WriteResponseTables(benchmark::State& state) {
    qev::xml::XmlDocument working;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            qev::schema::ResponseTables::build(requestSchema(), working, folder().path()));
}
BENCHMARK(BM_WriteResponseTables)->Unit(benchmark::kMillisecond);

} // namespace
