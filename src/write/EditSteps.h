#pragma once
// The steps of one change, run on an editor in memory: every file and folder an
// --add puts on, the directories of --mkdir --parents, the entries of --delete
// --with-contents, a move, a mark, a squeeze. What each step did is added to the
// change the copy is verified against.

#include <cstdint>
#include <string>
#include <vector>

#include "write/ChangeVerification.h"
#include "write/DiskEditor.h"
#include "write/DiskSnapshot.h"
#include "write/HostItems.h"
#include "write/WriteRequest.h"

namespace volcat {

// Runs request's steps on the editor of disk, in order, and adds what each did to
// expected; before is the disk as the change found it. Answers the refusal, empty
// when every step was made: with --add, every file and folder that cannot go on is
// named, a line each, and the disk is left as the steps before it made it.
// Shared by the transaction and the fuzz target of the planner, so that both
// verify alike.
std::string EditInMemory(DiskEditor& editor, std::vector<std::uint8_t>& disk, const WriteRequest& request,
                         const std::vector<HostItem>& items, const DiskSnapshot& before, ExpectedChange& expected);

// The root ("/") or "/A/B", without empty components.
std::wstring NormalPath(std::wstring_view path);

}  // namespace volcat
