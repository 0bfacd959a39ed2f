// libzip, opened at the first skin package unpacked (see ondemandlibrary.h).
#include <zip.h>

#include "ondemandlibrary.h"

namespace {
// The name carries the ABI number, so only a libzip of that binary interface is loaded, whatever
// headers the build used.
constexpr const char* Zip = "libzip.so.4";
}

// Stands in for libzip's own function of this name, so callers use the normal API and need no
// check of their own for the library. An absent library looks to them like an archive that failed
// to open.
extern "C" zip_t* zip_open(const char* path, int flags, int* error)
{
    // Looked up once, at the first call; a failed lookup is kept too and not tried again.
    static const auto target = reinterpret_cast<decltype(&zip_open)>(platform::OnDemandSymbol(Zip, "zip_open"));
    if (target)
        return target(path, flags, error);
    if (error)
        *error = ZIP_ER_INTERNAL;
    return nullptr;
}
ORVIK_ON_DEMAND(Zip, zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags), -1)
ORVIK_ON_DEMAND(Zip, void, zip_stat_init, (zip_stat_t * stat), (stat), )
ORVIK_ON_DEMAND(Zip, int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat),
                (archive, index, flags, stat), -1)
ORVIK_ON_DEMAND(Zip, zip_file_t*, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
                (archive, index, flags), nullptr)
ORVIK_ON_DEMAND(Zip, zip_int64_t, zip_fread, (zip_file_t * file, void* buffer, zip_uint64_t size),
                (file, buffer, size), -1)
ORVIK_ON_DEMAND(Zip, int, zip_fclose, (zip_file_t * file), (file), ZIP_ER_INTERNAL)
ORVIK_ON_DEMAND(Zip, void, zip_discard, (zip_t * archive), (archive), )
