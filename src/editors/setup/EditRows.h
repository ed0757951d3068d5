#pragma once
// The cells of the parameter editors built from the members' editor rows in the parameter
// catalogue: the caption, show format, typed range, message, zero text and tool tip of a cell
// come from its member's row, so an editor names only which member each cell edits.
#include "editors/grid/GridRules.h"
#include "params/ParamColumns.h"

#include <QString>
#include <QStringList>

// A text of the catalogue (none: the empty text).
QString RowText(const char* text);

// The caption of a member's row (empty when the member has no editor row).
QString RowCaption(const EditRow& row);

// A number cell: the row's decimals, range (judged as the stored whole number where the row
// says so), further test, message, restore format, zero text and tool tip.
CellRule RowNumberRule(MemberAccess member, const EditRow& row);

// A time cell ("h:mm:ss", 0 to 5999 seconds) with the row's tool tip.
CellRule RowTimeRule(MemberAccess member, const EditRow& row);

// A list cell with the editor's own items and the row's tool tip.
CellRule RowListRule(MemberAccess member, const EditRow& row, const QStringList& items);
