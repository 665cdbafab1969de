// What the update servers page and the server options dialog decide without
// a window: the checks of a server's fields before it is saved, the removal
// of the ticked servers, the moves within the list and the toolbar's rows.
// Portable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "update/update_servers.h"

namespace update_server_rules {

// The dialog's fields as the user left them.
struct ServerFields {
  std::wstring strTitle;
  std::wstring strServer;
  std::wstring strPort;
  std::wstring strURL;
  bool blnInUse = false;
};

// The field a failed check puts the focus on.
enum class FieldCheck { kPassed, kTitle, kServer, kPort, kInfoFile, kInUse };

// The message of a failed check ("请输入标题。" ...); empty for kPassed.
std::wstring CheckMessage(FieldCheck check);

// Runs the checks in order and answers the first that fails. A host beginning
// with "http://" (any case) loses those characters on the way, whatever a
// later check says. position: the server's 1-based place in servers, -1 for
// a new one (then every server counts as another one).
FieldCheck CheckServerFields(ServerFields& fields, int32_t position,
                             const std::vector<cUpdateServer>& servers);

// The port's leading number rounded to a whole number (halves to even); 0
// when there is none or it is out of range.
int32_t PortNumber(const std::wstring& port);

// Removes the ticked servers (1-based positions, in row order) that are not
// built in, highest position first so that the earlier removals do not shift
// the later ones. refused receives the titles of the built-in ones, in row
// order. Answers how many were removed.
int32_t RemoveTicked(std::vector<cUpdateServer>& servers, const std::vector<int32_t>& ticked,
                     std::vector<std::wstring>& refused);

// Exchanges the server at position with its neighbour (step -1 up, +1 down);
// false when either place is outside the list.
bool MoveServer(std::vector<cUpdateServer>& servers, int32_t position, int32_t step);

// One item of the toolbar in a single row: its width in pixels, whether it
// is a separator, whether it is shown at all.
struct BarItem {
  int32_t width = 0;
  bool separator = false;
  bool visible = true;
};
// Where the rows of the toolbar break.
struct BarRows {
  std::vector<bool> wrap;  // the item ends its row
  std::vector<bool> hide;  // a separator at a row's edge, not shown
};

// Breaks the items into rows no wider than width: an item that would reach
// past the edge starts a new row (the platform's own wrapping lets a button
// stand half out); a separator never starts or ends a row. An item wider
// than the bar stands alone in its row.
BarRows BreakBarRows(const std::vector<BarItem>& items, int32_t width);

}  // namespace update_server_rules
