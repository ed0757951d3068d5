/*
 * Checks the parameter tables against the limits in their column descriptions and turns each
 * breach into a finding that can be shown as text. One Checker gathers the findings of a whole
 * check: plain tables go through it record by record, while layers are reached by walking the
 * chains of the processes. The check after a load and the check before a download share this path
 * but differ in the columns, records and link order they use. Single records can be checked by
 * themselves, and the download check ends in a yes or no that reports the findings to the user.
 */
#include "params/ParamChecks.h"

#include "params/ParamGroups.h"

#include "platform/MsgBox.h"
#include "support/Numbers.h"

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A name or list as a message shows it: in quotes, control characters as \xNN, cut when long.
QString shownText(const QString& t) {
    QString out;
    // The limit counts characters of the input, not of the result: a carriage return takes one of
    // the 40 but shows as the four characters \x0d.
    const qsizetype limit = 40;
    for (qsizetype i = 0; i < t.size() && i < limit; ++i) {
        const char16_t u = t[i].unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            out += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        else
            out += t[i];
    }
    if (t.size() > limit) out += QStringLiteral("...");
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Collects findings in out over as many calls as one check needs. Use a new one for each check,
// because the slots already checked are remembered for its whole life.
class Checker {
public:
    explicit Checker(bool fileOnly) : fileOnly_(fileOnly) {}

    template <class Rec>
    void record(const RecordTable<Rec>& table, const Rec& rec, int n) {
        // The list members must stand in list order among the columns: the first code of 0 or less
        // ends the list, and later list members pass unchecked. With the codes 5, 0, 900 only the
        // 5 is tested.
        bool listEnded = false;
        for (const ParamColumn<Rec>& c : table.columns) {
            if (c.load == LoadRule::NotRead) continue;  // the member's own column is checked
            if (fileOnly_ && !c.stored()) continue;     // not in a file: nothing a file brought
            const ConstMemberRef m = c.ref(rec);
            if (c.listItem) {
                if (listEnded) continue;
                if (m.number() <= 0) {
                    listEnded = true;
                    continue;
                }
            }
            if (c.limit.holds(m)) continue;
            ParamFinding f;
            f.table = table.table;
            f.label = table.label;
            // Record 0 marks a table with a single record; message() then leaves out the label and
            // number.
            f.record = table.count > 1 ? n : 0;
            f.member = c.member;
            // This points at the limit inside the column table and is no copy, so a finding must
            // not outlive that table.
            f.limit = &c.limit;
            f.isText = m.type == MemberRef::Type::Name || m.type == MemberRef::Type::Text;
            if (m.type == MemberRef::Type::Name) {
                // Without the blanks that pad it to 16 characters.
                QString t = m.text();
                while (t.endsWith(QLatin1Char(' '))) t.chop(1);
                f.text = t;
            } else if (f.isText) {
                f.text = m.text();
            }
            else
                f.number = m.number();
            out.push_back(std::move(f));
        }
    }

    // Process p with the slots its chain reaches, walked in the given order.
    void process(int p, LayerChainCursor::Order order) {
        const ProcessRecord& pr = ProcessList[static_cast<size_t>(p)];
        record(ProcessColumns(), pr, p);
        LayerChainCursor walk(pr.First_Layer, pr.Number_Act_Layers, LayerPool, order);
        ChainStep step;
        while (walk.next(step)) {
            // Chains may share a slot, so its values are reported once, under the first process
            // that reaches it. Only the check is skipped: the walk must go on, as the slots behind
            // it may be new.
            if (slotChecked_[static_cast<size_t>(step.slot)]) continue;
            slotChecked_[static_cast<size_t>(step.slot)] = true;
            record(LayerColumns(), LayerPool[static_cast<size_t>(step.slot)], step.slot);
        }
        // A count above 999 alone does not get past here, since no link is at fault. If the
        // shortened walk then meets a bad link, the cursor's stop reason changes to that link and
        // it is reported below.
        if (walk.stop() != LayerChainCursor::Stop::OutsidePool && walk.stop() != LayerChainCursor::Stop::Repeated)
            return;
        ParamFinding f;
        f.kind = walk.stop() == LayerChainCursor::Stop::OutsidePool ? ParamFinding::Kind::LinkOutsidePool
                                                                     : ParamFinding::Kind::ChainLoops;
        f.number = walk.stopLink();
        f.process = p;
        f.count = pr.Number_Act_Layers;
        // No slot was taken, so the process's own First_Layer is the bad link. First_Layer -1 with
        // a count of 3 ends up here; with a count of 0 the walk takes no step and nothing is
        // reported.
        if (walk.stopFrom() == 0) {
            f.table = ProcessColumns().table;
            f.label = ProcessColumns().label;
            f.record = p;
            f.member = "First_Layer";
        } else {
            // The co-deposition link is named when it is the one that leads away; a slot whose
            // two links are both none ends its chain at its next layer.
            const LayerRecord& from = LayerPool[static_cast<size_t>(walk.stopFrom())];
            const bool coDep = walk.viaCoDep() && from.CoDep_Layer > 0;
            f.table = LayerColumns().table;
            f.label = LayerColumns().label;
            f.record = walk.stopFrom();
            f.member = coDep ? "CoDep_Layer" : "Next_Layer";
            // Replaces stopLink() so that the number belongs to the member named. With Next_Layer
            // 0 and CoDep_Layer -1 the load's walk stops on -1, but the finding must read
            // Next_Layer = 0.
            f.number = coDep ? from.CoDep_Layer : from.Next_Layer;
        }
        out.push_back(std::move(f));
    }

    // Records 1..count; with a group, not those of its records that no upload read (a download
    // leaves them out).
    template <class Rec, size_t N>
    void records(const RecordTable<Rec>& table, const std::array<Rec, N>& recs, int count, int group = -1) {
        // The arrays have an unused element 0, so N is one more than the highest record number;
        // the second test keeps a larger count from running past the end.
        for (int n = 1; n <= count && n < static_cast<int>(N); ++n)
            if (!Unread().unread(group, n)) record(table, recs[static_cast<size_t>(n)], n);
    }
    // The system block: its table's one record.
    void records(const RecordTable<SystemBlock>& table, const SystemBlock& block, int count, int group = -1) {
        if (count >= 1 && !Unread().unread(group, 1)) record(table, block, 0);
    }

    ParamFindings out;

private:
    bool fileOnly_;
    // One element more than there are layers, so that a slot number from 1 to 999 is its own
    // index.
    std::vector<bool> slotChecked_ = std::vector<bool>(NUM_LAYERS + 1, false);
};

ParamFindings g_lastOpen;

}  // namespace

// Builds "table, label and number: member = value (reason)". For a link finding the reason names
// the process whose chain was walked, which need not be the only one using that slot.
QString ParamFinding::message() const {
    // The system block is its table's only record: its table names it.
    QString where = QString::fromLatin1(table);
    if (record != 0) where += QStringLiteral(", ") + QString::fromLatin1(label) + QString::number(record);
    const QString value = isText ? shownText(text) : NumberText(number);
    QString why;
    switch (kind) {
    case Kind::Value:
        why = limit ? limit->why(text) : QString();
        break;
    case Kind::LinkOutsidePool:
        why = QStringLiteral("the chain of Process %1 counts %2 layers, but this link leads outside the layers 1 to %3")
                  .arg(process)
                  .arg(count)
                  .arg(NUM_LAYERS);
        break;
    case Kind::ChainLoops:
        why = QStringLiteral("the chain of Process %1 comes back to a layer it has passed").arg(process);
        break;
    }
    return where + QStringLiteral(": ") + QString::fromLatin1(member) + QStringLiteral(" = ") + value +
           QStringLiteral(" (") + why + QLatin1Char(')');
}

// Label, limit and count are left out of the comparison, and the table and member names are
// compared by content, not by pointer.
bool ParamFinding::operator==(const ParamFinding& o) const {
    return kind == o.kind && qstrcmp(table, o.table) == 0 && record == o.record && qstrcmp(member, o.member) == 0 &&
           isText == o.isText && (isText ? text == o.text : number == o.number) && process == o.process;
}

// Layer slots that no process's chain reaches are not checked, so leftovers in unused slots raise
// no finding.
ParamFindings CheckLoadedSet() {
    Checker c(true);
    ForEachParamTable([&](const ParamGroupRow& row, const auto& columns, const auto& table) {
        // The layers are checked as the processes' chains reach them.
        if (row.table == ParamTable::Layers) return;
        if (row.table == ParamTable::Processes) {
            for (int p = 1; p <= NUM_PROCESSES; ++p) c.process(p, LayerChainCursor::Order::NextFirst);
            return;
        }
        c.records(columns, table, TableRecords(row.table));
    });
    // The move is spelled out because a member of a local object is not moved by a plain return;
    // it would be copied.
    return std::move(c.out);
}

ParamFindings CheckDownloadGroups(const std::vector<int>& groups, int channels) {
    Checker c(false);
    // Going through TransferGroups() fixes the order of the findings whatever order the caller
    // gives, checks a group listed twice only once and ignores numbers that are no transfer group.
    for (const int g : TransferGroups()) {
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) continue;
        if (g == kGroupProcesses) {
            // The download follows a slot's co-deposition link before its next layer (the load
            // the other way round): the slots it writes are those of that walk.
            for (int p = 1; p <= NUM_PROCESSES; ++p)
                if (!Unread().unread(g, p)) c.process(p, LayerChainCursor::Order::CoDepFirst);
            continue;
        }
        ForEachParamTable([&](const ParamGroupRow& row, const auto& columns, const auto& table) {
            if (row.group == g && row.groupName) c.records(columns, table, GroupRecords(g, channels), g);
        });
    }
    return std::move(c.out);
}

std::vector<int> WholeDownloadGroups() { return TransferGroups(); }

std::vector<int> ChosenDownloadGroups(bool whole, bool processes, bool films, bool materials) {
    // The whole set overrides the three single choices. With nothing chosen the list is empty, and
    // a check of it finds nothing.
    if (whole) return WholeDownloadGroups();
    std::vector<int> g;
    if (processes) g.push_back(kGroupProcesses);
    if (films) g.push_back(kGroupFilms);
    if (materials) g.push_back(kGroupMaterials);
    return g;
}

QString FindingsList(const ParamFindings& findings, int shown) {
    QStringList lines;
    const int n = static_cast<int>(findings.size());
    for (int i = 0; i < n && i < shown; ++i) lines << findings[static_cast<size_t>(i)].message();
    // With 13 findings and shown at 10, ten lines are followed by "and 3 more."
    if (n > shown) lines << QStringLiteral("and %1 more.").arg(n - shown);
    return lines.join(kCrLf);
}

QString OpenFindingsText(const QString& path, const ParamFindings& findings) {
    return QStringLiteral("The file ") + path + QStringLiteral(" holds values that cannot be sent to the instrument:") +
           kCrLf + FindingsList(findings) + kCrLf + kCrLf +
           QStringLiteral("The file is open: correct them in the editors before a download.");
}

// The reference is to the one stored list, so its contents change with the next
// SetLastOpenFindings; copy it to keep it.
const ParamFindings& LastOpenFindings() { return g_lastOpen; }
void SetLastOpenFindings(ParamFindings findings) { g_lastOpen = std::move(findings); }

namespace {
template <class Rec>
void checkOne(ParamFindings& out, const RecordTable<Rec>& table, const Rec& rec, int n) {
    // With false, members that a file does not store are checked as well. The findings are added
    // behind those already in out, so a caller can gather several records in one list.
    Checker c(false);
    c.record(table, rec, n);
    out.insert(out.end(), std::make_move_iterator(c.out.begin()), std::make_move_iterator(c.out.end()));
}
}  // namespace

// Only the layer's own values are tested here; its links are not followed as they are in a process
// check.
void CheckRecord(ParamFindings& out, const LayerRecord& rec, int n) { checkOne(out, LayerColumns(), rec, n); }
void CheckRecord(ParamFindings& out, const FilmRecord& rec, int n) { checkOne(out, FilmColumns(), rec, n); }
void CheckRecord(ParamFindings& out, const SystemBlock& rec) { checkOne(out, SystemColumns(), rec, 0); }
void CheckRecord(ParamFindings& out, const LogicRecord& rec, int n) { checkOne(out, LogicColumns(), rec, n); }
void CheckRecord(ParamFindings& out, const SensorRecord& rec, int n) { checkOne(out, SensorColumns(), rec, n); }
void CheckRecord(ParamFindings& out, const SourceRecord& rec, int n) { checkOne(out, SourceColumns(), rec, n); }
void CheckRecord(ParamFindings& out, const InputRecord& rec, int n) { checkOne(out, InputColumns(), rec, n); }
void CheckRecord(ParamFindings& out, const RelayRecord& rec, int n) { checkOne(out, RelayColumns(), rec, n); }

bool DownloadValuesAccepted(const std::vector<int>& groups, int channels) {
    return DownloadFindingsAccepted(CheckDownloadGroups(groups, channels));
}

// Shows nothing and returns true when there are no findings. Otherwise the user is told that
// nothing was written, so this must run before the first write, and the caller must stop on false.
bool DownloadFindingsAccepted(const ParamFindings& findings) {
    if (findings.empty()) return true;
    MsgBox(QStringLiteral("Download stopped: nothing was written to the instrument.") + kCrLf +
               QStringLiteral("These values cannot be sent:") + kCrLf + FindingsList(findings),
           vbExclamation);
    return false;
}
