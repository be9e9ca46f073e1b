// Builds an opaque-chunk bank image (.fxb layout) from a text table of programs:
//   id XXXX          the plug-in's four-character unique ID
//   version N        plug-in and format version
//   values N         floats per program
//   "Name" v1 .. vN  one line per program, in order
// Each bank entry is the 24-byte name followed by the N values (little-endian floats).
// Usage: fxbank TABLE OUT.fxb [OUT.inc]   (OUT.inc: the same bytes as a C initialiser list)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Shifts take the bytes from the value itself, so the order doesn't depend on the host: 24 comes
// out as 00 00 00 18.
void PutBig(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back((unsigned char)(v >> 24));
    out.push_back((unsigned char)(v >> 16));
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)v);
}

// Copies the float's bits into an integer first, since shifts don't work on a float; 1.0 has the
// bits 3F800000 and is written as 00 00 80 3F.
void PutLittleFloat(std::vector<unsigned char>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)(v >> 16));
    out.push_back((unsigned char)(v >> 24));
}

// Ends the process, so callers go on without an error path. The outputs are opened only after the
// whole table has been read, so a bad table leaves existing ones untouched.
[[noreturn]] void Fail(const std::string& what, int line)
{
    std::cerr << "fxbank: line " << line << ": " << what << "\n";
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: fxbank TABLE OUT.fxb [OUT.inc]\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "fxbank: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string id;
    // The -1 means no "values" line has been read yet; a program line checks for it.
    int version = 1, values = -1, lineNo = 0, programs = 0;
    std::vector<unsigned char> chunk;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        // Counting '\r' as blank lets empty lines of a CRLF table be skipped too.
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        if (line[start] == '"') {
            // The next quote ends the name; there is no escape, so a name can't contain one.
            size_t end = line.find('"', start + 1);
            if (end == std::string::npos)
                Fail("unterminated name", lineNo);
            std::string name = line.substr(start + 1, end - start - 1);
            // At most 23 bytes fit, so the zero-filled 24-byte field keeps at least one
            // terminating zero.
            if (name.size() > 23)
                Fail("name longer than 23 characters", lineNo);
            if (values < 0)
                Fail("program before 'values'", lineNo);
            unsigned char field[24] = {};
            std::memcpy(field, name.data(), name.size());
            chunk.insert(chunk.end(), field, field + 24);
            std::istringstream rest(line.substr(end + 1));
            for (int i = 0; i < values; ++i) {
                double v;
                if (!(rest >> v))
                    Fail("too few values", lineNo);
                // Written as a negated range so that a NaN, which fails both comparisons, is
                // rejected as well.
                if (!(v >= 0.0 && v <= 1.0))
                    Fail("value outside 0..1", lineNo);
                PutLittleFloat(chunk, (float)v);
            }
            std::string extra;
            if (rest >> extra)
                Fail("too many values", lineNo);
            ++programs;
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "id") {
            words >> id;
            if (id.size() != 4)
                Fail("id must have four characters", lineNo);
        } else if (key == "version") {
            words >> version;
        } else if (key == "values") {
            words >> values;
            if (values < 1 || values > 1000)
                Fail("bad value count", lineNo);
        } else {
            Fail("unknown key " + key, lineNo);
        }
    }
    if (id.empty() || programs == 0)
        Fail("missing id or programs", lineNo);

    // The header comes after parsing because it holds the program count and the chunk size.
    std::vector<unsigned char> image;
    image.insert(image.end(), {'C', 'c', 'n', 'K'});
    PutBig(image, 0);
    image.insert(image.end(), {'F', 'B', 'C', 'h'});
    PutBig(image, (uint32_t)version);
    image.insert(image.end(), id.begin(), id.end());
    PutBig(image, (uint32_t)version);
    PutBig(image, (uint32_t)programs);
    // The fields so far take 28 bytes; with these 128 zeros and the size below, the chunk starts
    // at offset 160.
    image.resize(image.size() + 128, 0);
    // With 10 values an entry takes 24 + 40 = 64 bytes, so two programs give 128.
    PutBig(image, (uint32_t)chunk.size());
    image.insert(image.end(), chunk.begin(), chunk.end());

    // Binary mode keeps a byte equal to '\n' from being expanded on Windows.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), (std::streamsize)image.size());
    // A failed open shows up here too, as writing to an unopened stream sets its error state.
    if (!out) {
        std::cerr << "fxbank: cannot write " << argv[2] << "\n";
        return 1;
    }
    if (argc > 3) {
        std::ofstream inc(argv[3]);
        // The cast to int prints numbers, not characters; lines break after 24 bytes, and C allows
        // the trailing comma.
        for (size_t i = 0; i < image.size(); ++i)
            inc << (int)image[i] << ((i + 1) % 24 == 0 ? ",\n" : ",");
        inc << "\n";
        if (!inc) {
            std::cerr << "fxbank: cannot write " << argv[3] << "\n";
            return 1;
        }
    }
    return 0;
}
