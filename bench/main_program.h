// Whether a return address lies in the main program rather than in a library it loaded:
// the preloaded counters count the game's own calls, not those the libraries make.
#pragma once
#include <link.h>

#include <cstdint>

inline bool in_main_program(const void* address) {
  struct Search {
    std::uintptr_t address;
    bool found;
  } search{reinterpret_cast<std::uintptr_t>(address), false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; i++) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (s->address >= start && s->address < start + ph.p_memsz) s->found = true;
        }
        return 1;  // the main program is the first object listed: stop after it
      },
      &search);
  return search.found;
}
