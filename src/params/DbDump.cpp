#include "params/DbDump.h"

#include "params/Model.h"
#include "params/ParamColumns.h"
#include "support/FileHelpers.h"

namespace {

// The wire value of a layer parameter, 0 when it has none or does not fit.
int32_t layerValue(LayerRecord& l, int param) {
    const ParamColumn<LayerRecord>* c = LayerColumns().wireRow(param);
    return c ? c->wire.number(c->ref(l)).value_or(0) : 0;
}

// The wire text of a film code, "" when it has none or does not fit.
QString filmValue(FilmRecord& f, int code) {
    const ParamColumn<FilmRecord>* c = FilmColumns().wireRow(code);
    return c ? c->wire.text(c->ref(f)).value_or(QString()) : QString();
}

}  // namespace

void DumpDBToText(const QString& fileName) {
    KillFile(fileName);
    const QString sep = QStringLiteral(", ");
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        const ProcessRecord& p = ProcessList[n];
        AppendToTextFile(fileName, QStringLiteral("Process ") + QString::number(n) + sep + p.Name.str() +
                                       QLatin1Char(',') + QString::number(p.First_Layer) + QLatin1Char(',') +
                                       QString::number(p.Number_Layers) + QLatin1Char(',') +
                                       QString::number(p.Number_Act_Layers));
    }
    // Only the first hundred slots, and only the 24 parameters of the layer command's first group.
    for (int n = 1; n <= 100; ++n) {
        QString line = QStringLiteral("Layer ") + QString::number(n) + sep;
        for (int p = 1; p <= 24; ++p) line += sep + QString::number(layerValue(LayerPool[static_cast<size_t>(n)], p));
        AppendToTextFile(fileName, line);
    }
    static const int kFilmCodes[] = {201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 301, 302, 303, 304,
                                     305, 306, 307, 308, 309, 310, 311, 401, 402, 403, 404, 405, 406, 407, 408};
    for (int n = 1; n <= NUM_FILMS; ++n) {
        QString line = QStringLiteral("Film ") + QString::number(n) + sep + FilmList[n].Name.str() + sep;
        for (int c : kFilmCodes) line += sep + filmValue(FilmList[static_cast<size_t>(n)], c);
        AppendToTextFile(fileName, line);
    }
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        const MaterialRecord& m = MaterialList[n];
        AppendToTextFile(fileName, QStringLiteral("Material ") + QString::number(n) + sep + m.Name.str() +
                                       QLatin1Char(',') + QString::number(m.Density, 'f', 2) + QLatin1Char(',') +
                                       QString::number(m.ZFactor, 'f', 3));
    }
}
