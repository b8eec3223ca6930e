// Which file of a log path this process writes. Instances of a game run at
// once (several copies started for a multiplayer test) share the user folder:
// the first writes the log path itself, instance n (2, 3, ... the lowest free)
// `game-n.jsonl` beside it, and the editor process `game-editor.jsonl`, so no
// two processes ever write one file. An instance claims its file with a folder
// beside it (`game.jsonl.claim`, holding the process id in a file it keeps
// open): making a folder fails when it exists, so two processes can't both
// make it. A claim whose process is gone (a crash) is taken over, by one
// instance only however many start at once. Every call runs under the file
// lock.
#pragma once

#include "gdextension/classes/engine.h"
#include "output/file_names.h"

#include <string>
#include <string_view>

namespace sorvic_logger::output {

// The folder of a path inside user:// is made when missing (the engine makes
// user://logs only while its own file logging is on); elsewhere nothing is made.
void make_folder_for(std::string_view path);

class InstanceClaim {
public:
	InstanceClaim() = default;
	InstanceClaim(const InstanceClaim &) = delete;
	InstanceClaim &operator=(const InstanceClaim &) = delete;
	InstanceClaim(InstanceClaim &&other) noexcept;
	InstanceClaim &operator=(InstanceClaim &&other) noexcept;
	~InstanceClaim() { release(); }

	// Claims the lowest free instance file of `path` (of the editor's own name
	// in the editor) from number `first` on, and returns it: past the instances
	// expected (64) the next free one all the same, with a warning. Where no
	// claim can be made at all (no folder for it) the base file is returned
	// unclaimed; empty when no number is free.
	std::string claim(std::string_view path, bool editor, int first = 1);
	bool held() const { return !folder_.empty(); }
	// The instance number of the file claimed (1: the base file); 0 when none is held.
	int number() const { return number_; }
	// Whether the claim is still this process's own, made again when it went (the
	// log folder cleared while the game runs); false when another instance has
	// claimed the number since.
	bool renew();
	// Gives the claim up; its folder goes only while it is still this process's.
	void release();

private:
	std::string folder_; // the claim folder; empty when none is held
	int number_ = 0;
	gde::FileHandle pid_file_;
};

} // namespace sorvic_logger::output
