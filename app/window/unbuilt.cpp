#include "app/window/unbuilt.hpp"

namespace vesk {

void edit_selected_blocks(WindowState&) {}

}  // namespace vesk
