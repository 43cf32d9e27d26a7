// mode13-list: the programs, with what each shows and its keys.
// --names prints only the names; --tsv name, summary and keys, tab-separated.
#include <cstring>
#include <iostream>

#include "host/catalog.h"

int main(int argc, char** argv) {
    bool names_only = argc > 1 && std::strcmp(argv[1], "--names") == 0;
    bool tsv = argc > 1 && std::strcmp(argv[1], "--tsv") == 0;
    for (const CatalogEntry& entry : catalog) {
        if (tsv)
            std::cout << entry.name << "\t" << entry.summary << "\t" << entry.keys << "\n";
        else if (names_only)
            std::cout << entry.name << "\n";
        else
            std::cout << entry.name << std::string(13 - std::strlen(entry.name), ' ') << entry.summary
                      << " Keys: " << entry.keys << ".\n";
    }
}
