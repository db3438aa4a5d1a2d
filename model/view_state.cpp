// ViewState: a new document is shown at the zoom of the settings.
#include "model/view_state.h"

#include "model/settings.h"

ViewState::ViewState() : zoom(settings().zoom) {}
