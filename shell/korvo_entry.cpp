// The one symbol the library exports: hosts and wrappers find everything else through it.

#include "factory.h"

#include <clap/entry.h>

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    {1, 2, 10},
    korvo_entry_init,
    korvo_entry_deinit,
    korvo_entry_factory,
};
