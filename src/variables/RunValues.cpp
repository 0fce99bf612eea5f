/*
 * Builds the starting values in up to three layers: the suite's variables, the chosen environment
 * and the command line's assignments. Each layer is placed by its origin, so the order of the
 * blocks does not decide which value wins. An empty argument skips its block.
 */
#include "variables/RunValues.h"

#include "variables/EnvironmentFile.h"
#include "variables/VariableError.h"

#include <QDir>
#include <QFileInfo>

namespace qev::variables {

RunValues loadRunValues(const QString& suiteFolder, const QString& environment,
                        const QStringList& assignments) {
    RunValues values;
    if (!suiteFolder.isEmpty()) {
        const QString file = QDir(suiteFolder).filePath(QLatin1String(kSuiteVariablesFile));
        // A suite without a variables file is no error; its layer simply stays unset.
        if (QFileInfo(file).isFile())
            values.sources.setLayer(EnvironmentFile::read(file).toLayer(ValueOrigin::SuiteVariables));
    }
    if (!environment.isEmpty()) {
        QStringList folders;
        if (!suiteFolder.isEmpty())
            folders << QDir(suiteFolder).filePath(QLatin1String(kEnvironmentsFolder));
        // The current folder comes after the suite's environments folder and is the only one when
        // there is no suite.
        folders << QDir::currentPath();
        const EnvironmentFile chosen = EnvironmentFile::read(findEnvironmentFile(environment, folders));
        values.address = chosen.address();
        values.environment = chosen.name();
        values.environmentPath = chosen.path();
        values.sources.setLayer(chosen.toLayer());
    }
    if (!assignments.isEmpty()) {
        auto layer = std::make_shared<VariableLayer>(ValueOrigin::CommandLine, QStringLiteral("--var"));
        for (const QString& assignment : assignments) {
            // Only the first '=' splits: "a=b=c" sets a to "b=c", and "a=" sets an empty value.
            // Without '=' the name stays empty and is refused below.
            const qsizetype equals = assignment.indexOf(u'=');
            const QString name = equals < 0 ? QString() : assignment.left(equals);
            bool isName = !name.isEmpty();
            for (QChar c : name)
                isName = isName && (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.');
            if (!isName)
                throw VariableError(
                    QStringLiteral(
                        "--var takes NAME=VALUE (a name holds letters, digits, '_', '-' and '.'), not '%1'")
                        .arg(assignment));
            // A name given twice keeps its last value.
            layer->set(name, assignment.mid(equals + 1));
        }
        values.sources.setLayer(layer);
    }
    return values;
}

} // namespace qev::variables
