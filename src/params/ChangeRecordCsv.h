#pragma once

// The change record as a CSV file and as rows of text. Values are shown in full, as sent
// and as read, not rounded as the parameter pages show them.

#include <QByteArray>
#include <QStringList>

#include <vector>

#include "link/ChangeRecord.h"

namespace velmora {

// Time, Station, Parameter, Register, Before, Written, Read back, Outcome.
QStringList ChangeRecordHeadings();
QStringList ChangeRecordRow(const ChangeEntry &entry);
QByteArray ChangeRecordCsv(const std::vector<ChangeEntry> &entries);

} // namespace velmora
