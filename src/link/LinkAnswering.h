#pragma once
// Whether the instrument answers, as one state of the link that every window reads: the main
// window's caption and readings, the editors' captions, the digital I/O monitor. The link decides
// it from what it knows of its exchanges (link/Link.h: Link::answering), whichever window made
// them, and tells each change once.
#include <QObject>
#include <QString>

#include <functional>

enum class LinkAnswering {
    Answering,      // on line, and the instrument owes nothing
    NotAnswering,   // on line, and a reply the instrument owes has not come
    OffLine,        // not on line, or the instrument owed answers for the drop bound
};

// The link's news of the state: one signal per change.
class AnsweringNews final : public QObject {
    Q_OBJECT
signals:
    void changed(LinkAnswering now);
};

// The state of the link lent.
LinkAnswering Comm_Answering();
// `told` runs with the new state each time the state of the link lent now changes, for as long as
// `context` lives (or until the connection given back is broken).
QMetaObject::Connection Comm_WatchAnswering(QObject* context, std::function<void(LinkAnswering)> told);
// What a caption says of a state, inside its brackets: the instrument's identification without
// its surrounding blanks, "Instrument Not Answering", "Off Line".
QString Comm_AnsweringWords(LinkAnswering state);
