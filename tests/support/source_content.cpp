// The tests and benches play the source tree's content unless a case names its own. The game
// binary finds its content by itself (app/paths.cpp) and carries no path of the build machine.
#include "platform/content.hpp"

namespace {

const bool source_content_set = (sky::set_content_dir(SKY_CONTENT_DIR), true);

}  // namespace
