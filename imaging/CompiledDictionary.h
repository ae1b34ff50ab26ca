#pragma once

// The toolkit's data dictionary, filled from a table compiled into the program (made at build time
// from the toolkit's own dictionary files by its own parser) before main runs, instead of the
// toolkit parsing those text files at the first file a process reads: the parse cost about twice
// as much as the rest of a small file's load. A user's DCMDICTPATH is left to the toolkit, which
// then reads the files it names as it always does.
enum class DictionarySource {
    Compiled,  // the compiled table
    UserFiles, // the files DCMDICTPATH names, read by the toolkit
};

// Where the process's dictionary came from.
DictionarySource ToolkitDictionarySource();
