#pragma once
// Removing a folder tree that the suite made, without reaching anything outside it.
#include <QString>

namespace orvik {

// A tree deeper than this is not one the suite made: below it nothing is removed.
inline constexpr int MaxRemovedTreeDepth = 256;

// Removes path and everything below it. Links are removed as links: nothing is followed, and
// nothing outside the tree is read, written or changed. Where a folder of the tree refuses the
// removal for its own mode, that folder (and only a real folder of the tree) is made writable
// and the removal tried again. A link or file at path itself is removed like an entry. True
// when nothing is left; a missing path is nothing to remove. What can be removed goes even
// when some of it cannot.
bool RemoveTree(const QString& path);

} // namespace orvik
