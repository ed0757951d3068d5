#include "params/ParamGroups.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr int kFourPerChannel = 4;  // inputs and relays: 4 per installed channel
constexpr int kOnePerChannel = 1;   // sensors and sources: one per installed channel

const std::array<ParamGroupRow, kParamTableCount> kRows = {{
    {ParamTable::Processes, kGroupProcesses, "Processes", 0},
    {ParamTable::Layers, kGroupProcesses, nullptr, 0},
    {ParamTable::Films, kGroupFilms, "Films", 0},
    {ParamTable::Materials, kGroupMaterials, "Materials", 0},
    {ParamTable::System, kGroupSystem, "System Setup", 0},
    {ParamTable::Logic, kGroupLogic, "Logic Statements", 0},
    {ParamTable::Sensors, kGroupSensors, "Sensors", kOnePerChannel},
    {ParamTable::Sources, kGroupSources, "Sources", kOnePerChannel},
    {ParamTable::Inputs, kGroupInputs, "Inputs", kFourPerChannel},
    {ParamTable::Relays, kGroupRelays, "Relays", kFourPerChannel},
}};

struct TableFacts {
    const char* name = "";
    int records = 0;
};

const std::array<TableFacts, kParamTableCount>& Facts() {
    static const std::array<TableFacts, kParamTableCount> facts = [] {
        std::array<TableFacts, kParamTableCount> f{};
        ForEachParamTable([&](const ParamGroupRow& row, const auto& columns, const auto&) {
            f[static_cast<size_t>(row.table)] = {columns.table, columns.count};
        });
        return f;
    }();
    return facts;
}

}  // namespace

const std::array<ParamGroupRow, kParamTableCount>& ParamGroupRows() { return kRows; }

const ParamGroupRow& RowOf(ParamTable table) { return kRows[static_cast<size_t>(table)]; }

const ParamGroupRow* GroupHead(int g) {
    for (const ParamGroupRow& row : kRows)
        if (row.group == g && row.groupName) return &row;
    return nullptr;
}

const char* GroupName(int g) {
    const ParamGroupRow* head = GroupHead(g);
    return head ? head->groupName : nullptr;
}

int TableRecords(ParamTable table) { return Facts()[static_cast<size_t>(table)].records; }
const char* TableName(ParamTable table) { return Facts()[static_cast<size_t>(table)].name; }

int GroupRecords(int g, int channels) {
    const ParamGroupRow* head = GroupHead(g);
    if (!head) return 0;
    const int records = TableRecords(head->table);
    if (head->perChannel == 0) return records;
    return std::clamp(head->perChannel * std::clamp(channels, 0, NUM_SENSORS), 0, records);
}

std::vector<int> TransferGroups() {
    std::vector<int> all;
    for (int g = 0; g < kTransferGroupCount; ++g) all.push_back(g);
    return all;
}

// ---------------------------------------------------------------------------------------------
// The records no upload read

void UnreadRecords::clear() {
    for (std::vector<bool>& marks : byGroup_) marks.clear();
}

bool UnreadRecords::anyIn(int g) const {
    if (g < 0 || g >= kTransferGroupCount) return false;
    const std::vector<bool>& marks = byGroup_[static_cast<size_t>(g)];
    return std::find(marks.begin(), marks.end(), true) != marks.end();
}

bool UnreadRecords::any() const {
    for (int g = 0; g < kTransferGroupCount; ++g)
        if (anyIn(g)) return true;
    return false;
}

void UnreadRecords::mark(int g, int from, int to) {
    const ParamGroupRow* head = GroupHead(g);
    if (!head) return;
    const int records = TableRecords(head->table);
    if (std::max(from, 1) > std::min(to, records)) return;
    std::vector<bool>& marks = byGroup_[static_cast<size_t>(g)];
    if (marks.empty()) marks.assign(static_cast<size_t>(records) + 1, false);
    for (int n = std::max(from, 1); n <= std::min(to, records); ++n) marks[static_cast<size_t>(n)] = true;
}

void UnreadRecords::markRead(int g, int n) {
    if (g < 0 || g >= kTransferGroupCount) return;
    std::vector<bool>& marks = byGroup_[static_cast<size_t>(g)];
    if (n >= 1 && n < static_cast<int>(marks.size())) marks[static_cast<size_t>(n)] = false;
}

bool UnreadRecords::unread(int g, int n) const {
    if (g < 0 || g >= kTransferGroupCount) return false;
    const std::vector<bool>& marks = byGroup_[static_cast<size_t>(g)];
    return n >= 1 && n < static_cast<int>(marks.size()) && marks[static_cast<size_t>(n)];
}

bool UnreadRecords::operator==(const UnreadRecords& o) const {
    for (int g = 0; g < kTransferGroupCount; ++g) {
        const size_t size =
            std::max(byGroup_[static_cast<size_t>(g)].size(), o.byGroup_[static_cast<size_t>(g)].size());
        for (size_t n = 1; n < size; ++n)
            if (unread(g, static_cast<int>(n)) != o.unread(g, static_cast<int>(n))) return false;
    }
    return true;
}

QString UnreadRecords::text(int channels) const { return text(TransferGroups(), channels); }

QString UnreadRecords::text(const std::vector<int>& groups, int channels) const {
    QStringList parts;
    for (const int g : groups) {
        const char* name = GroupName(g);
        if (!name || !anyIn(g)) continue;
        const int count = GroupRecords(g, channels);
        const QString group = QLatin1String(name);
        for (int n = 1; n <= count; ++n) {
            if (!unread(g, n)) continue;
            int last = n;
            while (last < count && unread(g, last + 1)) ++last;
            if (n == 1 && last == count) parts << group;
            else if (n == last) parts << QStringLiteral("%1 %2").arg(group).arg(n);
            else parts << QStringLiteral("%1 %2 to %3").arg(group).arg(n).arg(last);
            n = last;
        }
    }
    return parts.join(QStringLiteral(", "));
}

UnreadRecords& Unread() {
    static UnreadRecords unread;
    return unread;
}
