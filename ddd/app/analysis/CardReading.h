#pragma once

// The page's card reading: the reader list, and the work of one card read from the reader to
// the reply.

#include <functional>
#include <string>

#include "ddd/app/shell/AsyncJobs.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;

// The names of the smart-card readers as a JSON array of strings; [] when there is none or the
// smart-card service cannot be reached.
std::string readerListJson();

// What one card read leaves for its reply task.
struct CardReadResult {
    std::string reply;   // the JSON reply for the page
    std::string folder;  // the private folder of the saved download; empty when none is left
    std::string file;    // its card.ddd; empty when none is left
};

// Reads the card in the reader, saves it as a temporary download and answers with what
// `analyse` gives for the saved file (the driver analysis of that file alone). Every failure
// is a {"ok":false,"error":...} reply with no folder left; so is an exception of `analyse`.
// When `stillCurrent` says the read was overtaken meanwhile, the read stops, or the folder is
// removed at once and the result names none. Never throws but on memory.
CardReadResult runCardRead(const std::string& reader,
                           const std::function<std::string(const std::string& file)>& analyse,
                           const std::function<bool()>& stillCurrent);

// The handler of tachoReadCard (UI thread): takes a ticket from the analysis generation and hands
// the card slot to a worker that reads the card, analyses the saved download alone and answers.
// Only a reply whose ticket is still current makes the read download the current file (and
// removes the previous read's folder); every other one is answered as superseded.
void readCardHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                     const std::string& params);

}  // namespace ddd::app
