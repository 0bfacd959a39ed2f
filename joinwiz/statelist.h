#pragma once
// The State/Country entries of the account page, in their order.
#include <QStringList>

namespace joinwiz {

const QStringList& StateCountryList();

} // namespace joinwiz
