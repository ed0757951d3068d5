#include "link/CmdFilm.h"

#include "link/CmdCommon.h"
#include "link/Comm.h"
#include "params/ParamColumns.h"
#include "platform/MsgBox.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QStringList>

namespace {

// The film's parameter codes are the wire items of the catalogue's rows; the name (code 101)
// has commands of its own.
const ParamColumn<FilmRecord>* filmRow(int code) {
    const ParamColumn<FilmRecord>* c = FilmColumns().wireRow(code);
    return c && c->wire.form != WireField::Form::Name ? c : nullptr;
}

// Items each group carries; group 2 leaves out item 9. Group 4 is read as it is written, with
// its item 9 (the control delay): a film whose write carries a value its read never asked for
// would overwrite the instrument's with whatever memory held.
QList<int> groupItems(int group) {
    QList<int> items;
    switch (group) {
    case 2: items = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}; break;
    case 3: for (int i = 1; i <= 11; ++i) items << i; break;
    case 4: for (int i = 1; i <= 9; ++i) items << i; break;
    case 5: for (int i = 1; i <= (Comm_GetChannels() == 4 ? 16 : 8); ++i) items << i; break;
    default: break;
    }
    return items;
}

QString groupHead(int group, int n) { return QStringLiteral("A") + cmd::Num(group) + QLatin1Char(' ') + cmd::Num(n); }

// "A" g " " n followed by " item,value" for each item; nullopt when a value does not fit.
std::optional<QString> groupWrite(const FilmRecord& f, int group, int n) {
    QString s = groupHead(group, n);
    for (int item : groupItems(group)) {
        const auto v = FilmParamToWire(f, 100 * group + item);
        if (!v) return std::nullopt;
        s += QLatin1Char(' ');
        cmd::AppendNum(s, item);
        s += QLatin1Char(',');
        s += *v;
    }
    return s;
}

// The factor from the wire number of material item 2 or 3 to the member (0.01 for the density
// in hundredths), as the instrument's format forms it.
double materialScale(int item) { return 1.0 / MaterialColumns().wireRow(item)->wire.scale; }

bool askRetry(const QString& question) { return MsgBox(question, vbYesNo) == vbYes; }

}  // namespace

std::optional<QString> FilmParamToWire(const FilmRecord& film, int code) {
    if (code == 101) return film.Name.str();
    const ParamColumn<FilmRecord>* c = filmRow(code);
    if (!c) return QString();
    return c->wire.text(c->ref(film));
}

bool FilmParamFromWire(FilmRecord& film, int code, QStringView text) {
    const ParamColumn<FilmRecord>* c = filmRow(code);
    return c && c->wire.store(c->ref(film), text);
}

void SetFilmParam(int n, int code, const QString& text) {
    if (!IsFilmNum(n)) return;
    FilmParamFromWire(FilmList[n], code, text);
}

QString GetFilmParam(int n, int code) {
    if (!IsFilmNum(n)) return QString();
    return FilmParamToWire(FilmList[n], code).value_or(QString());
}

int16_t ReadFilm(int n, int code) {
    if (!IsFilmNum(n)) return CMD_REFUSED;
    if (code != 0) {
        const int g = code / 100, item = code % 100;
        const bool single = (code >= 201 && code <= 499) || (code >= 501 && code <= 516);
        if (!single || item == 0) return CMD_REFUSED;
        const cmd::Exchange e = cmd::Query(groupHead(g, n) + QStringLiteral("? ") + cmd::Num(item), ReplyShape::Query);
        if (e.status != 0) return e.status;
        if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
        const QString value = GetDelimitedWord(e.reply, 2, QStringLiteral(","));
        if (!FilmParamFromWire(FilmList[n], code, value) && filmRow(code) && cmd::IsNumberText(value)) {
            cmd::NoteTooWide(code, value);
            return CMD_TOO_WIDE;
        }
        return 0;
    }
    // The film is read into a copy and stored whole: a film whose read fails part way keeps what
    // it held, rather than a name from the instrument over settings from before.
    FilmRecord film = FilmList[n];
    const cmd::Exchange name = cmd::Query(QStringLiteral("A1 ") + cmd::Num(n) + QLatin1Char('?'), ReplyShape::Any);
    if (name.status != 0) return name.status;
    // A good frame without the name stores nothing (an empty name would overwrite the film's);
    // a name of blanks is the film's blank name.
    if (name.data.isEmpty()) return CMD_NO_FIELD;
    film.Name = TrimBlanks(name.data);
    for (int g = 2; g <= 5; ++g) {
        QString q = groupHead(g, n) + QLatin1Char('?');
        for (int item : groupItems(g)) {
            q += QLatin1Char(' ');
            cmd::AppendNum(q, item);
        }
        const cmd::Exchange e = cmd::Query(q, ReplyShape::Query);
        if (e.status != 0) return e.status;
        if (e.reply.trimmed().isEmpty()) return CMD_NO_FIELD;
        // A value text that is no number leaves its member as it was; a number too wide for its
        // member fails the read, and the film keeps what it held.
        bool fits = true;
        cmd::ForEachPair(e.reply, [&film, &fits, g](QStringView itemText, QStringView value) {
            const auto item = cmd::Lead16(itemText);
            if (!fits || !item) return;
            const int code = 100 * g + *item;
            if (FilmParamFromWire(film, code, value) || !filmRow(code) || !cmd::IsNumberText(value)) return;
            cmd::NoteTooWide(code, value);
            fits = false;
        });
        if (!fits) return CMD_TOO_WIDE;
    }
    FilmList[n] = film;
    return 0;
}

int16_t WriteFilm(int n, int code) {
    if (!IsFilmNum(n)) return CMD_REFUSED;
    const FilmRecord& f = FilmList[n];
    if (code != 0) {
        if (code == 101) return cmd::Send(groupHead(1, n) + QLatin1Char(' ') + TrimBlanks(f.Name)).status;
        if (!filmRow(code)) return CMD_REFUSED;
        const auto v = FilmParamToWire(f, code);
        if (!v) return CMD_REFUSED;
        return cmd::Send(groupHead(code / 100, n) + QLatin1Char(' ') + cmd::Num(code % 100) + QLatin1Char(',') + *v)
            .status;
    }
    // Every group is formed before the first is sent: a value that does not fit sends nothing.
    QStringList commands{groupHead(1, n) + QLatin1Char(' ') + TrimBlanks(f.Name)};
    for (int g = 2; g <= 5; ++g) {
        const auto c = groupWrite(f, g, n);
        if (!c) return CMD_REFUSED;
        commands << *c;
    }
    for (const QString& c : commands) {
        const int16_t s = cmd::Send(c).status;
        if (s != 0) return s;
    }
    return 0;
}

int16_t ReadMaterial(int n, int item) {
    if (!IsMaterialNum(n) || item < 0 || item > 3) return CMD_REFUSED;
    if (item == 0) {
        // A material whose read fails part way keeps what it held.
        const MaterialRecord before = MaterialList[n];
        for (int k = 1; k <= 3; ++k) {
            const int16_t s = ReadMaterial(n, k);
            if (s != 0) {
                MaterialList[n] = before;
                return s;
            }
        }
        return 0;
    }
    MaterialRecord& m = MaterialList[n];
    for (;;) {
        const cmd::Exchange e = cmd::Query(QStringLiteral("F") + cmd::Num(n) + QStringLiteral("? ") + cmd::Num(item),
                                           item == 1 ? ReplyShape::Any : ReplyShape::Value);
        if (e.status != 0) return e.status;
        // A name is the first word of the reply without its blanks around; a no-break space at
        // its ends is part of it.
        const QString word = GetDelimitedWord(item == 1 ? TrimBlanks(e.data) : e.reply, 1, QStringLiteral(" "));
        QString question;
        if (item == 1) {
            // A reply of blanks is a blank name; only a frame without data has no name.
            if (!word.isEmpty() || !e.data.isEmpty()) {
                m.Name = word;
                return 0;
            }
            question = QStringLiteral("Material # ") + cmd::Num(n) + QStringLiteral(" name upload failed.  Retry?");
        } else if (item == 2) {
            const double d = LeadingNumber(word) * materialScale(2);
            if (d >= 0.4 && d < 100) {
                m.Density = d;
                return 0;
            }
            question = m.Name.str() + QStringLiteral(" Density = ") + NumberText(d) + QStringLiteral(" upload failed.  Retry?");
        } else {
            const double z = LeadingNumber(word) * materialScale(3);
            if (z >= 0.1 && z < 10) {
                m.ZFactor = z;
                return 0;
            }
            question = m.Name.str() + QStringLiteral(" ZFactor = ") + NumberText(z) + QStringLiteral(" upload failed.  Retry?");
        }
        if (!askRetry(question)) return 0;
    }
}

int16_t WriteMaterial(int n, int item) {
    if (!IsMaterialNum(n) || item < 0 || item > 3) return CMD_REFUSED;
    if (item == 0) {
        for (int k = 1; k <= 3; ++k) {
            const int16_t s = WriteMaterial(n, k);
            if (s != 0) return s;
        }
        return 0;
    }
    const MaterialRecord& m = MaterialList[n];
    QString value, question;
    if (item == 1) {
        value = m.Name.str();
        question = m.Name.str() + QStringLiteral(" material name download failed.  Retry?");
    } else {
        const bool density = item == 2;
        const double v = density ? m.Density : m.ZFactor;
        const ParamColumn<MaterialRecord>* c = MaterialColumns().wireRow(item);
        const auto w = c->wire.number(c->ref(m));
        if (!w) return CMD_REFUSED;
        value = cmd::Num(*w);
        question = m.Name.str() + (density ? QStringLiteral(" Density = ") : QStringLiteral(" ZFactor = ")) +
                   NumberText(v) + QStringLiteral(" download failed.  Retry?");
    }
    const QString command = QStringLiteral("F") + cmd::Num(n) + QLatin1Char(' ') + cmd::Num(item) + QLatin1Char(',') + value;
    for (;;) {
        const int16_t s = cmd::Send(command).status;
        if (s == 0) return 0;
        if (!askRetry(question)) return s;
    }
}

int16_t CheckProcessChannels(int n) {
    if (!IsProcessNum(n)) return CMD_REFUSED;
    const bool fourChannels = Comm_GetChannels() >= 4;
    const ProcessRecord& p = ProcessList[n];
    // Number_Act_Layers steps from First_Layer. A co-deposition member is followed before the
    // slot's next layer; a link outside the pool leaves the walk where it is, so the remaining
    // steps look at nothing. The first offending slot in chain order decides; in one slot the
    // channels come before the co-deposition test.
    int slot = p.First_Layer;
    for (int step = 0; step < p.Number_Act_Layers; ++step) {
        if (!IsLayerNum(slot)) break;
        const LayerRecord& l = LayerPool[slot];
        if (!fourChannels && (l.Output_Number > 2 || l.Sensor3 > 0 || l.Sensor4 > 0)) return COMM_NEED_4_CHANNELS;
        if (l.CoDep_Layer > 0) {
            if (!Comm_HasCoDep()) return COMM_NEED_CODEP;
            slot = l.CoDep_Layer;
        } else {
            slot = l.Next_Layer;
        }
    }
    return 0;
}

int16_t CheckFilmChannels(int n) {
    if (!IsFilmNum(n)) return CMD_REFUSED;
    if (Comm_GetChannels() >= 4) return 0;
    const FilmRecord& f = FilmList[n];
    return (f.Sens1_Back > 2 || f.Sens2_Back > 2) ? COMM_NEED_4_CHANNELS : 0;
}
