// Standard input, output and error untranslated from the start, as on
// POSIX: the C library would otherwise write every line end as CR LF and
// read CR LF as one. (Files it opens are untranslated by binmode.o's
// default, see windows.cmake.)
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {

struct BinaryStreams {
    BinaryStreams()
    {
        _setmode(_fileno(stdin), _O_BINARY);
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }
} binary_streams;

}  // namespace
