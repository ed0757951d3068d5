// The process tree: 99 process nodes, under each its layer records in chain order, under each
// layer the film it deposits. Keys name the records ("P" p, "L" slot ",P" p, "F" film ",P" p
// ",L" slot); a click renames a process or opens the layer or film editor, or, after an armed
// button, inserts or deletes a layer. The chain operations themselves are in LayerChain.
#include "editors/process/CurrentRecords.h"
#include "editors/process/LayerChain.h"
#include "editors/process/frmProcess.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"
#include "support/TextHelpers.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace {

constexpr int kKeyRole = Qt::UserRole;

QString N(int n) { return QString::number(n); }
QString ProcessKey(int p) { return QStringLiteral("P") + N(p); }
QString LayerKey(int slot, int p) { return QStringLiteral("L") + N(slot) + QStringLiteral(",P") + N(p); }
QString FilmKey(int f, int p, int slot) {
    return QStringLiteral("F") + N(f) + QStringLiteral(",P") + N(p) + QStringLiteral(",L") + N(slot);
}

// The text of a layer node. Heads and single layers begin with "L", members with "-"; the
// co-deposition insert tells them apart by that letter.
QString LayerText(const ChainStep& step, bool withOutput) {
    const LayerRecord& l = LayerPool[static_cast<size_t>(step.slot)];
    const QString output = QStringLiteral(".") + N(l.Output_Number);
    if (step.member > 0) return QStringLiteral("->Layer ") + N(step.group) + output;
    if (withOutput || l.CoDep_Layer >= 1) return QStringLiteral("Layer ") + N(step.group) + output;
    return QStringLiteral("Layer ") + N(step.group);
}

// A film number outside the film table has no name to show.
QString FilmName(int f) { return IsFilmNum(f) ? FilmList[static_cast<size_t>(f)].Name.str() : QString(); }


}  // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

QString frmProcess::NodeKey(const QTreeWidgetItem* node) {
    return node ? node->data(0, kKeyRole).toString() : QString();
}

void frmProcess::SetNodeKey(QTreeWidgetItem* node, const QString& key) {
    if (!node) return;
    keys_.remove(NodeKey(node));
    node->setData(0, kKeyRole, key);
    keys_.insert(key, node);
}

QTreeWidgetItem* frmProcess::Node(int position) const {
    if (position < 1 || position > NodeCount()) return nullptr;
    return nodes_[static_cast<size_t>(position - 1)];
}

QTreeWidgetItem* frmProcess::addNode(QTreeWidgetItem* parent, const QString& key, const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kKeyRole, key);
    if (parent)
        parent->addChild(item);
    else
        TV1->addTopLevelItem(item);
    nodes_.push_back(item);
    keys_.insert(key, item);
    return item;
}

void frmProcess::removeNode(QTreeWidgetItem* node) {
    if (!node) return;
    // Its children go with it.
    while (node->childCount() > 0) removeNode(node->child(node->childCount() - 1));
    keys_.remove(NodeKey(node));
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        if (*it == node) {
            nodes_.erase(it);
            break;
        }
    }
    delete node;
}

void frmProcess::addChainNodes(int p, bool withOutput, int newSlot) {
    QTreeWidgetItem* processNode = NodeByKey(ProcessKey(p));
    if (!processNode) return;
    // Number_Act_Layers records from First_Layer, as far as the links lead.
    const ChainWalk walk = WalkProcessChain(p);
    for (const ChainStep& step : walk.steps) {
        const int f = LayerPool[static_cast<size_t>(step.slot)].Film_Number;
        QTreeWidgetItem* layerNode = addNode(processNode, LayerKey(step.slot, p), LayerText(step, withOutput));
        addNode(layerNode, FilmKey(f, p, step.slot), FilmName(f));
        if (step.slot == newSlot) {
            for (QTreeWidgetItem* up = processNode; up; up = up->parent()) up->setExpanded(true);
            TV1->scrollToItem(layerNode);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rebuilding

void frmProcess::UpdateTreeView() {
    Traced(QStringLiteral("frmProcess_UpdateTreeView"), [&](int32_t& line) {
        line = 1;
        // Expanded states are given back by node position (every position the tree held).
        std::vector<bool> expanded;
        expanded.reserve(nodes_.size());
        for (QTreeWidgetItem* node : nodes_) expanded.push_back(node->isExpanded());

        line = 2;
        TV1->setUpdatesEnabled(false);
        TV1->clear();
        nodes_.clear();
        keys_.clear();

        line = 3;
        for (int p = 1; p <= NUM_PROCESSES; ++p) addNode(nullptr, ProcessKey(p), ProcessList[static_cast<size_t>(p)].Name.str());
        line = 4;
        for (int p = 1; p <= NUM_PROCESSES; ++p) addChainNodes(p, false, 0);

        line = 5;
        const size_t n = std::min(expanded.size(), nodes_.size());
        for (size_t i = 0; i < n; ++i) nodes_[i]->setExpanded(expanded[i]);
        TV1->setUpdatesEnabled(true);
    });
    TV1->setUpdatesEnabled(true);
}

void frmProcess::RefreshProcessNodes(int newSlot) {
    const int p = CurrentProcessNum;
    if (!IsProcessNum(p)) return;
    // The chain as its links now run, the new record included; that one has no node yet.
    const ChainWalk walk = WalkLinkedChain(p);
    for (const ChainStep& step : walk.steps)
        if (step.slot != newSlot) removeNode(NodeByKey(LayerKey(step.slot, p)));
    addChainNodes(p, true, newSlot);
}

int frmProcess::GetNum(const QString& key, int n) {
    int i = 0;
    for (int skip = 1; skip < n; ++skip) {
        const int comma = static_cast<int>(key.indexOf(QLatin1Char(','), i));
        if (comma < 0) return 0;
        i = comma + 1;
    }
    ++i;  // the field's letter
    const int end = static_cast<int>(key.indexOf(QLatin1Char(','), i));
    bool ok = false;
    const int v = key.mid(i, end < 0 ? -1 : end - i).toInt(&ok);
    return ok ? v : 0;
}

// ---------------------------------------------------------------------------------------------
// Clicks

void frmProcess::cmdInsertLayer_Click() {
    if (!InsertLayerArmed && !InsertCoDepArmed && !DeleteLayerArmed) InsertLayerArmed = true;
}
void frmProcess::cmdInsertCoDep_Click() {
    if (!InsertLayerArmed && !InsertCoDepArmed && !DeleteLayerArmed) InsertCoDepArmed = true;
}
void frmProcess::cmdDeleteLayer_Click() {
    if (!InsertLayerArmed && !InsertCoDepArmed && !DeleteLayerArmed) DeleteLayerArmed = true;
}

void frmProcess::TV1_NodeClick(QTreeWidgetItem* node) {
    // During a transfer the tables must stay as the transfer found them.
    if (Busy() || !node) return;
    Traced(QStringLiteral("frmProcess_TV1_NodeClick"), [&](int32_t&) {
        const QString key = NodeKey(node);
        const QChar kind = key.isEmpty() ? QChar() : key.at(0);
        const bool processOrLayer = kind == QLatin1Char('P') || kind == QLatin1Char('L');
        if (kind == QLatin1Char('L') && DeleteLayerArmed)
            DeleteLayer(node);
        else if (processOrLayer && InsertLayerArmed)
            InsertLayer(node);
        else if (processOrLayer && InsertCoDepArmed)
            InsertCoDep(node);
        else
            EditLayer(node);
    });
}

void frmProcess::EditLayer(QTreeWidgetItem* node) {
    if (!node) return;
    const QString key = NodeKey(node);
    if (key.startsWith(QLatin1Char('F'))) {
        CurrentFilmNum = static_cast<int16_t>(GetNum(key, 1));
        CurrentProcessNum = static_cast<int16_t>(GetNum(key, 2));
        CurrentLayerNum = static_cast<int16_t>(GetNum(key, 3));
        // A record from a damaged file or instrument may name no film of the table: there is
        // no film to edit.
        if (!IsFilmNum(CurrentFilmNum)) return;
        const QString before = FilmName(CurrentFilmNum);
        showSubEditor(ProcessSubEditor::Film, false);
        if (IsFilmNum(CurrentFilmNum) && FilmName(CurrentFilmNum) != before) UpdateTreeView();
    } else if (key.startsWith(QLatin1Char('L'))) {
        CurrentLayerNum = static_cast<int16_t>(GetNum(key, 1));
        CurrentProcessNum = static_cast<int16_t>(GetNum(key, 2));
        const int slot = CurrentLayerNum;
        if (!IsLayerNum(slot)) return;
        const int16_t before = LayerPool[static_cast<size_t>(slot)].Film_Number;
        // The layer editor's OK rewrites the texts of the selected node.
        TV1->setCurrentItem(node);
        showSubEditor(ProcessSubEditor::Layer, false);
        if (LayerPool[static_cast<size_t>(slot)].Film_Number != before) UpdateTreeView();
    } else if (key.startsWith(QLatin1Char('P'))) {
        CurrentProcessNum = static_cast<int16_t>(GetNum(key, 1));
        if (!IsProcessNum(CurrentProcessNum)) return;
        RenameProcess();
        if (QTreeWidgetItem* pn = Node(CurrentProcessNum))
            pn->setText(0, ProcessList[static_cast<size_t>(CurrentProcessNum)].Name.str());
    }
}

void frmProcess::RenameProcess() {
    const int p = CurrentProcessNum;
    if (!IsProcessNum(p)) return;
    ProcessRecord& process = ProcessList[static_cast<size_t>(p)];
    for (;;) {
        QString answer = InputBox(QStringLiteral("Enter new name:"), QStringLiteral("Edit Process"), process.Name.trimmed());
        answer = answer.size() > 16 ? answer.left(16) : answer.trimmed();
        if (answer.isEmpty() || answer.toUpper() == process.Name.trimmed().toUpper()) return;
        if (!IsSendableName(answer)) {
            MsgBox(QStringLiteral("Process names may contain only printable ASCII characters other than \"!\"."), vbOKOnly);
            continue;
        }
        int duplicate = 0;
        for (int i = 1; i <= NUM_PROCESSES && duplicate == 0; ++i)
            if (answer.toUpper() == ProcessList[static_cast<size_t>(i)].Name.trimmed().toUpper()) duplicate = i;
        if (duplicate != 0) {
            MsgBox(QStringLiteral("Duplicate Name @ Process #") + N(duplicate) + QStringLiteral("."), vbOKOnly);
            continue;
        }
        process.Name = answer;
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Chain operations from the tree

void frmProcess::InsertLayer(QTreeWidgetItem* node) {
    const QString key = NodeKey(node);
    int p = 0, after = 0;
    if (key.startsWith(QLatin1Char('P'))) {
        p = GetNum(key, 1);
    } else if (key.startsWith(QLatin1Char('L'))) {
        after = GetNum(key, 1);
        p = GetNum(key, 2);
        if (after == 0) p = 0;  // a layer key always names a slot
    }
    if (IsProcessNum(p)) {
        int fresh = 0;
        if (ChainInsertLayer(p, after, fresh) == ChainResult::Done) {
            CurrentProcessNum = static_cast<int16_t>(p);
            CurrentLayerNum = static_cast<int16_t>(fresh);
            RefreshProcessNodes(fresh);
            if (QTreeWidgetItem* pn = NodeByKey(ProcessKey(p))) pn->setExpanded(true);
        }
    }
    InsertLayerArmed = false;
}

void frmProcess::InsertCoDep(QTreeWidgetItem* node) {
    const QString key = NodeKey(node);
    const bool headOrSingle = key.startsWith(QLatin1Char('L')) && node && node->text(0).startsWith(QLatin1Char('L'));
    if (!headOrSingle) {
        MsgBox(QStringLiteral(" Click the top layer for this layer number."), vbOKOnly);
    } else {
        const int slot = GetNum(key, 1);
        const int p = GetNum(key, 2);
        CurrentLayerNum = static_cast<int16_t>(slot);
        CurrentProcessNum = static_cast<int16_t>(p);
        int fresh = 0;
        if (ChainInsertCoDep(p, slot, fresh) == ChainResult::Done) {
            RefreshProcessNodes(fresh);
            if (QTreeWidgetItem* pn = NodeByKey(ProcessKey(p))) pn->setExpanded(true);
        }
    }
    InsertCoDepArmed = false;
}

void frmProcess::DeleteLayer(QTreeWidgetItem* node) {
    const QString key = NodeKey(node);
    if (key.startsWith(QLatin1Char('L'))) {
        const int slot = GetNum(key, 1);
        const int p = GetNum(key, 2);
        CurrentLayerNum = static_cast<int16_t>(slot);
        CurrentProcessNum = static_cast<int16_t>(p);
        // node is gone once the tree is rebuilt.
        if (ChainDeleteLayer(p, slot) == ChainResult::Done) UpdateTreeView();
    }
    DeleteLayerArmed = false;
}
