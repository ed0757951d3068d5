#pragma once
// The checks of the parameter set against what the program can send as it is and what keeps the
// set's structure whole (the members' wire limits, ParamColumns): when a file has been opened,
// over everything the file brought into memory, and before a download, over the records of the
// groups it is about to write. Every other value goes to the instrument, which judges it. Besides
// the members' values they follow the layer chains: a link that leads outside the layer pool
// before the chain has its count, and a chain that comes back to a slot it has visited, are
// findings too.
#include "params/ParamColumns.h"

#include <QString>

#include <vector>

// One value that cannot be sent, or that breaks the set's structure. Kept as references to the
// descriptions, so that a set with many findings costs no text until a message shows the first
// ones.
struct ParamFinding {
    enum class Kind { Value, LinkOutsidePool, ChainLoops };
    Kind kind = Kind::Value;
    const char* table = "";   // "Layers"
    const char* label = "";   // "Layer " (the item label without its number)
    int record = 0;           // the record number; 0 for the system block
    const char* member = "";  // "Film_Number"
    double number = 0;        // the value, for numeric members and links
    QString text;             // the value, for names and lists
    bool isText = false;
    const WireLimit* limit = nullptr;
    int process = 0;          // chain findings: the process whose chain it is
    int count = 0;            // chain findings: its Number_Act_Layers

    // "Layers, Layer 12: Film_Number = 5000 (no such film: the films are 1 to 50)"
    QString message() const;
    bool operator==(const ParamFinding& o) const;
};
using ParamFindings = std::vector<ParamFinding>;

// Everything the load brought into memory: every stored member of the processes, of the slots
// their chains reach, of the films, materials, system block, statements, sensors, sources,
// inputs and relays, and the chains themselves.
ParamFindings CheckLoadedSet();

// The records a download of the groups writes (the groups of the batch transfers: 0 processes
// with their chains, 2 films, 3 materials, 4 relays, 5 inputs, 6 sensors, 7 sources, 8 logic
// statements, 9 the system block; others write nothing), every member that travels included;
// `channels` is the installed channel count, which sets how many inputs, relays, sensors and
// sources go out. The records no upload read (Unread()) are left out, as the download leaves them.
ParamFindings CheckDownloadGroups(const std::vector<int>& groups, int channels);

// The groups of a whole download, and of a download of the chosen groups (processes, films,
// materials).
std::vector<int> WholeDownloadGroups();
std::vector<int> ChosenDownloadGroups(bool whole, bool processes, bool films, bool materials);

// The first `shown` findings, one a line, and "and N more." for the rest.
QString FindingsList(const ParamFindings& findings, int shown = 10);

// The report of an opened file that holds values which cannot be sent (file, then the list).
QString OpenFindingsText(const QString& path, const ParamFindings& findings);
// The findings of the file the last successful DBOpen read, as it reported them.
const ParamFindings& LastOpenFindings();
void SetLastOpenFindings(ParamFindings findings);

// Before a download: true when the groups hold nothing that cannot be sent; otherwise one message
// names the first findings and why, and nothing may be sent.
bool DownloadValuesAccepted(const std::vector<int>& groups, int channels);

// The downloads of single records (one layer slot, the films of the film editor, the working
// copies of the setup editors): the findings of record `n` of its table are added to `out`,
// every member that travels included. Record numbers are those the messages name.
void CheckRecord(ParamFindings& out, const LayerRecord& rec, int n);
void CheckRecord(ParamFindings& out, const FilmRecord& rec, int n);
void CheckRecord(ParamFindings& out, const SystemBlock& rec);
void CheckRecord(ParamFindings& out, const LogicRecord& rec, int n);
void CheckRecord(ParamFindings& out, const SensorRecord& rec, int n);
void CheckRecord(ParamFindings& out, const SourceRecord& rec, int n);
void CheckRecord(ParamFindings& out, const InputRecord& rec, int n);
void CheckRecord(ParamFindings& out, const RelayRecord& rec, int n);

// As DownloadValuesAccepted, for findings gathered by the caller: true when there are none;
// otherwise the same message names the first ones and nothing may be sent.
bool DownloadFindingsAccepted(const ParamFindings& findings);
