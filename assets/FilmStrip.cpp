/*
 * Decodes single frames of a tall PNG without inflating the picture from the top for each one. The
 * constructor reads the chunk layout only; getFrame then tries the cache of recent frames, next a
 * compact copy of the frame, and last a Decoder started from a resume point. While it runs, the
 * Decoder adds resume points for frames it passes, so later requests start closer to their target.
 * PNG forms outside this reader go to JUCE as one whole image. Cache, compact copies and points
 * change under the strip's lock, which getFrame holds while its helpers work.
 */
#include "assets/FilmStrip.h"

#include <zlib.h>

#include <cstring>
#include <map>

namespace
{
    // It has to agree with the window bits given to zlib below: 2 to the power of 15 is 32768. The
    // same figure sizes the circular output buffer, so the buffer holds all the history a
    // back-reference can reach.
    constexpr int windowSize = 32768;          // deflate's history
    constexpr size_t bytesPerPoint = 400000;   // decoded bytes between resume points, at least

    // PNG stores numbers high byte first. Assembling them from bytes works on any host byte order
    // and alignment, and widening before the shift keeps a top byte of 128 or more out of a signed
    // int's sign bit.
    juce::uint32 bigEndian32 (const juce::uint8* p)
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
    }

    // Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. With
    // 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and the result is 20.
    int paeth (int a, int b, int c)
    {
        const int p = a + b - c;
        const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
        // Ties go to a, then b, then c. The encoder used the same order, so changing it would
        // alter pixels.
        if (pa <= pb && pa <= pc)
            return a;
        return pb <= pc ? b : c;
    }

    // Undoes a row's PNG filter in place; row[0] is the filter type. False for an unknown type.
    bool unfilter (juce::uint8* row, const juce::uint8* previous, int rowBytes, int bpp)
    {
        // Steps over the filter byte, so that x lines up index for index with previous, which has
        // no such byte.
        auto* x = row + 1;

        switch (row[0])
        {
            case 0:
                return true;
            case 1:
                // The first pixel has no left neighbour, which counts as zero, so its bytes are
                // already right. The loop has to run from left to right because each byte builds
                // on one restored bpp positions earlier.
                for (int i = bpp; i < rowBytes; ++i)
                    x[i] = (juce::uint8) (x[i] + x[i - bpp]);
                return true;
            case 2:
                for (int i = 0; i < rowBytes; ++i)
                    x[i] = (juce::uint8) (x[i] + previous[i]);
                return true;
            case 3:
                // With the left neighbour counted as zero, the average is half the byte above.
                for (int i = 0; i < bpp; ++i)
                    x[i] = (juce::uint8) (x[i] + (previous[i] >> 1));
                // The sum is formed as an int, so 255 + 255 gives 510 and halves to 255; in 8 bits
                // it would wrap first.
                for (int i = bpp; i < rowBytes; ++i)
                    x[i] = (juce::uint8) (x[i] + ((x[i - bpp] + previous[i]) >> 1));
                return true;
            case 4:
                // With left and upper left both zero, the predictor comes out as the byte above,
                // so the call to paeth can be spared.
                for (int i = 0; i < bpp; ++i)
                    x[i] = (juce::uint8) (x[i] + previous[i]);
                for (int i = bpp; i < rowBytes; ++i)
                    x[i] = (juce::uint8) (x[i] + paeth (x[i - bpp], previous[i], previous[i - bpp]));
                return true;
            default:
                return false;
        }
    }
}

// Where inflating can start again: after a deflate block ends at or before the first row of
// frame `frame`. A point with outOffset 0 is the start of the zlib stream.
struct FilmStrip::ResumePoint
{
    // The frame whose first row is the first to be unfiltered from this point; the stream position
    // itself may lie many rows earlier.
    int frame = 0;
    juce::int64 inOffset = 0;       // next compressed byte (offset in the joined IDAT data)
    int bits = 0;                   // bits of the byte before inOffset not yet read
    juce::int64 outOffset = 0;      // decoded stream bytes before this point
    std::vector<juce::uint8> window;        // the last decoded bytes, oldest first (up to 32 KiB)
    std::vector<juce::uint8> previousRow;   // unfiltered row above the frame's first row
};

//==============================================================================================
std::shared_ptr<FilmStrip> FilmStrip::forAsset (const EmbeddedAssets::Asset& asset, int frameCount)
{
    // The key is the Asset's own address plus the frame count, so the same picture cut in two ways
    // gets two strips. The registry holds a reference of its own, which keeps a strip and its
    // resume points alive after the last control has let go.
    static std::mutex registryLock;
    static std::map<std::pair<const EmbeddedAssets::Asset*, int>, std::shared_ptr<FilmStrip>> registry;

    const std::lock_guard<std::mutex> guard (registryLock);
    // A new key inserts a null pointer, and the reference lets the code below fill that slot in
    // place while the lock is held, so one strip is made per key.
    auto& strip = registry[{ &asset, frameCount }];

    if (strip == nullptr)
        strip = std::make_shared<FilmStrip> (asset.data, (size_t) juce::jmax (0, asset.size), frameCount);

    return strip;
}

// The bytes are used in place, not copied, so they have to outlive the strip; embedded assets do.
FilmStrip::FilmStrip (const void* pngData, size_t pngSize, int frameCount)
    : data (static_cast<const juce::uint8*> (pngData)), size (pngData != nullptr ? pngSize : 0),
      requestedFrames (juce::jmax (0, frameCount))
{
    // A strip that cannot be decoded still has its frames, all empty.
    numFrames = requestedFrames;

    if (requestedFrames == 0 || size == 0)
        return;

    const auto header = readHeader();

    if (header == HeaderCheck::damaged)
    {
        // Nothing to decode: juce's PNG loader, built against the system libpng, does not
        // recover from a damaged stream, so it is not asked either.
        damaged = true;
        return;
    }

    if (header == HeaderCheck::otherForm)
    {
        // Not a strip this decoder reads: let juce decode it whole, once.
        decodeWholeInstead = true;
        wholeStrip = juce::ImageFileFormat::loadFrom (data, size);
        width = wholeStrip.getWidth();
        // As in cutFilmStrip, leftover rows at the bottom belong to no frame. An image JUCE could
        // not load leaves the height at 0, and decodeWhole then answers with empty frames.
        frameHeight = wholeStrip.isValid() ? wholeStrip.getHeight() / requestedFrames : 0;
        return;
    }

    // The first point stands for the beginning of the stream, and decoding has nowhere to start
    // without it. Its row above is all zeros, which is what PNG filters assume for the top row.
    auto start = std::make_unique<ResumePoint>();
    start->previousRow.assign ((size_t) (width * bytesPerPixel), 0);
    points.push_back (std::move (start));
}

FilmStrip::~FilmStrip() = default;

// Walks the chunks from front to back without inflating anything, filling in size, pixel format,
// frame height and the list of IDAT pieces.
FilmStrip::HeaderCheck FilmStrip::readHeader()
{
    static const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // Eight signature bytes plus a full IHDR chunk: 4 for the length, 4 for the type, 13 of
    // content and 4 of checksum.
    if (size < 8 + 25 || std::memcmp (data, signature, 8) != 0)
        return HeaderCheck::damaged;

    size_t pos = 8;
    bool sawHeader = false;
    juce::int64 streamLength = 0;

    while (pos + 12 <= size)
    {
        const auto length = (size_t) bigEndian32 (data + pos);
        const auto* type = data + pos + 4;

        // The loop condition guarantees that at least 12 bytes remain, so the subtraction cannot
        // go below zero. Adding length to pos instead could wrap around for a huge length where
        // size_t has 32 bits.
        if (length > size - pos - 12)
            return HeaderCheck::damaged;

        const auto* body = data + pos + 8;

        if (std::memcmp (type, "IHDR", 4) == 0)
        {
            if (length != 13)
                return HeaderCheck::damaged;

            width = (int) bigEndian32 (body);
            height = (int) bigEndian32 (body + 4);
            const int bitDepth = body[8], colourType = body[9];

            // A stored size of 2 to the power of 31 or more turns negative in the cast to int and
            // is caught here along with zero.
            if (width <= 0 || height <= 0)
                return HeaderCheck::damaged;

            // Only 8-bit RGB (type 2) and RGBA (type 6) without interlacing pass; palette, grey
            // and interlaced pictures would need different row handling.
            if (width > 65536 || bitDepth != 8 || (colourType != 2 && colourType != 6)
                || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return HeaderCheck::otherForm;

            hasAlpha = colourType == 6;
            bytesPerPixel = hasAlpha ? 4 : 3;
            sawHeader = true;
        }
        else if (std::memcmp (type, "tRNS", 4) == 0)
        {
            return HeaderCheck::otherForm;   // juce turns it into an alpha channel
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
        {
            if (! sawHeader)
                return HeaderCheck::damaged;

            // IDAT chunks form one continuous zlib stream cut at arbitrary places. Each entry ties
            // a file position to a position in that joined stream: after pieces of 8192 and 5000
            // bytes have been listed, stream offset 9000 is byte 808 of the second.
            chunks.push_back ({ pos + 8, streamLength, (juce::int64) length });
            streamLength += (juce::int64) length;
        }
        else if (std::memcmp (type, "IEND", 4) == 0)
        {
            break;
        }

        // The 12 covers the length, type and checksum fields around the content.
        pos += length + 12;
    }

    if (! sawHeader || chunks.empty())
        return HeaderCheck::damaged;

    // A strip with fewer rows than frames gives 0 and is rejected, which also keeps zero out of
    // the division below.
    frameHeight = height / requestedFrames;
    if (frameHeight <= 0)
        return HeaderCheck::damaged;

    // The extra byte per row is its filter type, which is part of the inflated stream.
    const auto frameBytes = (size_t) frameHeight * (size_t) (width * bytesPerPixel + 1);
    // Frames of 100 by 100 RGBA pixels take 100 * 401 = 40100 bytes, and 400000 / 40100 rounds
    // down to 9, so a point is left at frames 9, 18, 27 and so on. A frame larger than the limit
    // still gets a point of its own.
    framesPerPoint = (int) juce::jmax ((size_t) 1, bytesPerPoint / frameBytes);
    return HeaderCheck::readable;
}

// The wanted byte may sit at the end of an earlier chunk than the one decoding resumes in, so it
// is looked up by its stream position.
juce::uint8 FilmStrip::streamByteAt (juce::int64 offset) const
{
    for (const auto& c : chunks)
        if (offset >= c.streamStart && offset < c.streamStart + c.length)
            return data[c.dataOffset + (size_t) (offset - c.streamStart)];

    return 0;
}

void FilmStrip::reserveCache (int frames)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Capacity only grows, as one strip can serve several controls and the most demanding of them
    // sets the size.
    cacheCapacity = juce::jmax (cacheCapacity, frames);
}

// Resume points and compact copies stay, so a released frame comes back without inflating from the
// top. Images already handed out stay valid through their own references.
void FilmStrip::releaseCache()
{
    const std::lock_guard<std::mutex> guard (lock);
    cache.clear();
}

// An estimate from vector capacities and pixel counts; padding at row ends and the containers' own
// storage are not included.
size_t FilmStrip::getBytesHeld() const
{
    const std::lock_guard<std::mutex> guard (lock);
    size_t total = 0;

    for (const auto& p : points)
        total += p->window.capacity() + p->previousRow.capacity() + sizeof (ResumePoint);

    for (const auto& c : cache)
        total += (size_t) c.image.getWidth() * (size_t) c.image.getHeight() * (size_t) (hasAlpha ? 4 : 3);

    for (const auto& s : sparseFrames)
        if (s != nullptr)
            total += s->runs.capacity() * 2 + s->pixels.capacity() * 4 + sizeof (SparseFrame);

    if (wholeStrip.isValid())
        total += (size_t) wholeStrip.getWidth() * (size_t) wholeStrip.getHeight() * (wholeStrip.hasAlphaChannel() ? 4u : 3u);

    return total;
}

juce::Image FilmStrip::getFrame (int index)
{
    if (! juce::isPositiveAndBelow (index, numFrames) || damaged)
        return {};

    // Held through the decoding as well, since the Decoder appends to points. A second caller
    // waits, and then finds the frame in the cache if it wanted the same one.
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& c : cache)
        if (c.index == index)
        {
            // The counter only rises, so a larger lastUse means a more recent use.
            c.lastUse = ++useCounter;
            return c.image;
        }

    juce::Image image;

    // The list has no entries until the first frame with alpha has been decoded, hence the check
    // on its size before the lookup.
    if (juce::isPositiveAndBelow (index, (int) sparseFrames.size()) && sparseFrames[(size_t) index] != nullptr)
        image = expand (*sparseFrames[(size_t) index]);
    else
        image = decodeWholeInstead ? decodeWhole (index) : decode (index);

    // Whole-image strips are left out of this: an empty frame from them does not mark the strip as
    // damaged.
    if (! image.isValid() && ! decodeWholeInstead)
    {
        // Damaged pixel data: every frame stays empty from now on.
        damaged = true;
        cache.clear();
        points.clear();
        return {};
    }

    if (decodeWholeInstead)
        return image;   // frames share the whole strip's pixels; nothing to cache

    // Makes room for one frame by dropping the one used longest ago. With uses 7, 4 and 9 in a
    // full cache of three, the entry with 4 goes.
    if ((int) cache.size() >= cacheCapacity)
    {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        cache.erase (oldest);
    }

    cache.push_back ({ index, image, ++useCounter });

    // A frame is examined once. sparseChecked remembers the attempt even if it produced nothing,
    // so a frame too full to be worth a compact copy is not scanned again each time it returns to
    // the cache. Opaque strips have no transparent margins to save.
    if (hasAlpha && (sparseChecked.size() <= (size_t) index || ! sparseChecked[(size_t) index]))
    {
        sparseFrames.resize ((size_t) numFrames);
        sparseChecked.resize ((size_t) numFrames, false);
        sparseFrames[(size_t) index] = makeSparse (image);
        sparseChecked[(size_t) index] = true;
    }

    return image;
}

// Stores for each row the first used column, the column after the last one, and the pixels in
// between. In a row 10 wide with pixels in columns 3 to 6 that is 3, 7 and four pixels.
// Transparent gaps inside the span are kept.
std::unique_ptr<FilmStrip::SparseFrame> FilmStrip::makeSparse (const juce::Image& frame)
{
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    auto sparse = std::make_unique<SparseFrame>();
    sparse->runs.reserve ((size_t) frame.getHeight() * 2);

    for (int y = 0; y < frame.getHeight(); ++y)
    {
        // Reading a pixel as one 32-bit value relies on the ARGB layout, which holds because only
        // strips with alpha come here. Zero means fully transparent, as the colours are
        // premultiplied.
        const auto* row = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
        int first = 0, end = frame.getWidth();
        // A fully transparent row drives first up to the width, where end already is, giving an
        // empty span and no pixels.
        while (first < end && row[first] == 0)
            ++first;
        while (end > first && row[end - 1] == 0)
            --end;

        sparse->runs.push_back ((juce::uint16) first);
        sparse->runs.push_back ((juce::uint16) end);
        // The limit that follows sets stored bytes against the pixel count, so it is passed at
        // more than a quarter of the frame: over 2500 stored pixels for 100 by 100.
        sparse->pixels.insert (sparse->pixels.end(), row + first, row + end);

        // Worth it only while it stays well below the frame's own size.
        if (sparse->pixels.size() * 4 > (size_t) frame.getWidth() * (size_t) frame.getHeight())
            return nullptr;
    }

    sparse->runs.shrink_to_fit();
    sparse->pixels.shrink_to_fit();
    return sparse;
}

juce::Image FilmStrip::expand (const SparseFrame& sparse) const
{
    // The image has to start cleared, because only the spans are copied in and the margins are
    // left untouched.
    juce::Image image (juce::Image::ARGB, width, frameHeight, true);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto* source = sparse.pixels.data();

    for (int y = 0; y < frameHeight; ++y)
    {
        const int first = sparse.runs[(size_t) y * 2], end = sparse.runs[(size_t) y * 2 + 1];
        std::memcpy (reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)) + first, source, (size_t) (end - first) * 4);
        // The pixels carry no row offsets of their own, so rows have to be read in the order
        // makeSparse wrote them.
        source += end - first;
    }

    return image;
}

juce::Image FilmStrip::decodeWhole (int index)
{
    if (! wholeStrip.isValid() || frameHeight <= 0 || wholeStrip.getHeight() < (index + 1) * frameHeight)
        return {};

    return wholeStrip.getClippedImage ({ 0, index * frameHeight, wholeStrip.getWidth(), frameHeight });
}

//==============================================================================================
// One pass of inflating from a resume point up to the end of the wanted frame, unfiltering the
// rows from the point's frame on and leaving new resume points behind as it passes frames.
struct FilmStrip::Decoder
{
    // Keeps a reference to the point, which therefore has to stay alive for the whole pass, and
    // sets up the row, history and stream positions to match it.
    Decoder (FilmStrip& s, const ResumePoint& from) : strip (s), start (from)
    {
        rowBytes = s.width * s.bytesPerPixel;
        rowStride = (juce::int64) rowBytes + 1;
        row.assign ((size_t) rowStride, 0);
        previous = from.previousRow;
        previous.resize ((size_t) rowBytes, 0);
        window.assign ((size_t) windowSize, 0);

        // The window continues where the point's history ends.
        std::memcpy (window.data(), from.window.data(), from.window.size());
        windowFill = (int) from.window.size();
        // A history of 10000 bytes continues writing at 10000; a full one of 32768 wraps to 0,
        // where its oldest byte sits.
        windowPos = windowFill % windowSize;

        // A point at the very start reads the zlib header again, wherever it was saved.
        out = from.outOffset;
        in = from.outOffset == 0 ? 0 : from.inOffset;
        // The place in the inflated stream where the point's frame begins. Deflate blocks do not
        // end on row borders, so inflating usually starts before it and the bytes in between have
        // to be dropped.
        firstRowOffset = (juce::int64) from.frame * s.frameHeight * rowStride;
        nextRow = (juce::int64) from.frame * s.frameHeight;

        boundary = from;   // the only safe place to resume until inflate passes a block end
    }

    ~Decoder()
    {
        if (started)
            inflateEnd (&stream);
    }

    // Prepares zlib either for the stream's beginning or for its middle. started is set right
    // after a successful init, so the destructor frees zlib's state even if a later step fails.
    bool begin()
    {
        std::memset (&stream, 0, sizeof (stream));

        if (start.outOffset == 0)
        {
            if (inflateInit2 (&stream, 15) != Z_OK)
                return false;
            started = true;
            return true;
        }

        // Negative window bits select raw deflate: in mid-stream there is no zlib header to read.
        if (inflateInit2 (&stream, -15) != Z_OK)
            return false;
        started = true;

        // A block can end inside a byte. Deflate consumes bits from the low end, so the unread
        // ones are at the top: with 3 bits left, shifting right by 5 isolates them before they are
        // fed in.
        if (start.bits > 0 && inflatePrime (&stream, start.bits, strip.streamByteAt (start.inOffset - 1) >> (8 - start.bits)) != Z_OK)
            return false;

        // Later data may refer back to bytes inflated before the point, so zlib needs that history
        // before it can go on.
        return inflateSetDictionary (&stream, start.window.data(), (uInt) start.window.size()) == Z_OK;
    }

    // Decodes through frame `target`, writing its rows into `image`. False on damaged data.
    bool run (int target, juce::Image& image)
    {
        if (! begin())
            return false;

        const auto lastRow = (juce::int64) (target + 1) * strip.frameHeight;
        size_t chunk = 0;
        // Finds the chunk that contains the position in. A chunk ending exactly there is already
        // used up, and empty chunks are passed over the same way.
        while (chunk < strip.chunks.size() && strip.chunks[chunk].streamStart + strip.chunks[chunk].length <= in)
            ++chunk;

        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto firstTargetRow = (juce::int64) target * strip.frameHeight;

        while (nextRow < lastRow)
        {
            // Input is refilled only when it runs out, so the next chunk continues the stream
            // where the previous one stopped.
            if (stream.avail_in == 0)
            {
                while (chunk < strip.chunks.size() && strip.chunks[chunk].streamStart + strip.chunks[chunk].length <= in)
                    ++chunk;
                if (chunk >= strip.chunks.size())
                    return false;

                const auto& c = strip.chunks[chunk];
                const auto skip = in - c.streamStart;
                stream.next_in = const_cast<Bytef*> (strip.data + c.dataOffset + (size_t) skip);
                stream.avail_in = (uInt) (c.length - skip);
            }

            // zlib writes straight into the circular history, but only up to its end, so the new
            // bytes lie in one piece. At position 30000 a call can produce at most 2768 bytes.
            stream.next_out = window.data() + windowPos;
            stream.avail_out = (uInt) (windowSize - windowPos);

            const auto inBefore = stream.avail_in;
            const auto outBefore = stream.avail_out;
            // Z_BLOCK makes inflate return at block borders as well, the places where a resume
            // position can be recorded.
            const int result = inflate (&stream, Z_BLOCK);

            // Z_BUF_ERROR just means that this call could make no progress; whether that is final
            // is decided below.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;

            in += (juce::int64) (inBefore - stream.avail_in);
            const int produced = (int) (outBefore - stream.avail_out);

            if (produced == 0 && inBefore == stream.avail_in && (result == Z_BUF_ERROR || result == Z_STREAM_END))
                return false;   // the stream ends (or stalls) before the frame does

            // This has to come before out is advanced, as takeOutput reads out as the position of
            // the first new byte.
            if (! takeOutput (window.data() + windowPos, produced, firstTargetRow, lastRow, pixels))
                return false;

            windowPos = (windowPos + produced) % windowSize;
            windowFill = juce::jmin (windowSize, windowFill + produced);
            out += produced;

            // Bit 128 reports a block border and bit 64 the last block, after which there is
            // nothing to resume. zlib also stops like this right after its header; that boundary
            // has outOffset 0, and the constructor turns it back into the start of the stream.
            if ((stream.data_type & 128) != 0 && (stream.data_type & 64) == 0)
                saveBoundary();
        }

        return true;
    }

    // Overwrites the single remembered border. It becomes a lasting resume point only when
    // leavePointIfDue copies it.
    void saveBoundary()
    {
        boundary.inOffset = in;
        boundary.bits = stream.data_type & 7;
        boundary.outOffset = out;
        boundary.window.resize ((size_t) windowFill);

        if (windowFill < windowSize)
        {
            std::memcpy (boundary.window.data(), window.data(), (size_t) windowFill);
        }
        else
        {
            // Once the buffer is full, the oldest byte is at windowPos. At 1000, the 31768 bytes
            // from there to the end are copied first and then the 1000 at the front, which puts
            // the history in order for inflateSetDictionary.
            const auto tail = (size_t) (windowSize - windowPos);
            std::memcpy (boundary.window.data(), window.data() + windowPos, tail);
            std::memcpy (boundary.window.data() + tail, window.data(), (size_t) windowPos);
        }
    }

    // Cuts the inflated bytes into rows. A row may be spread over several calls, so row and
    // rowFill carry the unfinished part from one to the next.
    bool takeOutput (const juce::uint8* bytes, int count, juce::int64 firstTargetRow, juce::int64 lastRow,
                     juce::Image::BitmapData& pixels)
    {
        juce::int64 position = out;
        int i = 0;

        // Bytes of rows above the point's frame have been unfiltered before; skip them.
        if (position < firstRowOffset)
        {
            const auto skip = (int) juce::jmin ((juce::int64) count, firstRowOffset - position);
            i += skip;
            position += skip;
        }

        while (i < count && nextRow < lastRow)
        {
            const auto take = (int) juce::jmin ((juce::int64) (count - i), rowStride - rowFill);
            std::memcpy (row.data() + rowFill, bytes + i, (size_t) take);
            rowFill += take;
            i += take;

            if (rowFill < rowStride)
                break;

            // Rows above the target frame are unfiltered too, though not written, because each row
            // may depend on the one above it.
            if (! unfilter (row.data(), previous.data(), rowBytes, strip.bytesPerPixel))
                return false;

            if (nextRow >= firstTargetRow)
                writeRow (pixels, (int) (nextRow - firstTargetRow));

            // Has to happen before leavePointIfDue, which saves previous as the row above the next
            // frame.
            std::memcpy (previous.data(), row.data() + 1, (size_t) rowBytes);
            rowFill = 0;
            ++nextRow;

            leavePointIfDue();
        }

        return true;
    }

    void writeRow (juce::Image::BitmapData& pixels, int y)
    {
        const auto* src = row.data() + 1;
        auto* dest = pixels.getLinePointer (y);

        if (strip.hasAlpha)
        {
            for (int x = 0; x < strip.width; ++x, src += 4, dest += pixels.pixelStride)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (dest);
                // PNG keeps colour and alpha separate while JUCE's ARGB pixels hold colour already
                // multiplied by alpha, so red 200 at alpha 128 ends up near 100.
                p->setARGB (src[3], src[0], src[1], src[2]);
                p->premultiply();
            }
        }
        else
        {
            // The alpha argument has no effect on an RGB pixel.
            for (int x = 0; x < strip.width; ++x, src += 3, dest += pixels.pixelStride)
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
        }
    }

    // When the next row starts a frame that should have a resume point and has none yet.
    void leavePointIfDue()
    {
        if (nextRow % strip.frameHeight != 0)
            return;

        const auto frame = (int) (nextRow / strip.frameHeight);
        // The last test admits a point only if it is the next in line, so entry k in points
        // belongs to frame k * framesPerPoint. decode relies on this to find a point by division,
        // and repeated passes add no duplicates.
        if (frame >= strip.numFrames || frame % strip.framesPerPoint != 0
            || frame / strip.framesPerPoint != (int) strip.points.size())
            return;

        // The boundary is updated only after takeOutput returns, so it cannot lie beyond the row
        // just finished. With long blocks it may be far behind, and neighbouring points can share
        // the same one.
        auto point = std::make_unique<ResumePoint> (boundary);
        point->frame = frame;
        point->previousRow = previous;
        strip.points.push_back (std::move (point));
    }

    FilmStrip& strip;
    const ResumePoint& start;
    z_stream stream {};
    bool started = false;

    int rowBytes = 0;
    juce::int64 rowStride = 0;
    // row includes the filter byte in front, previous holds only pixel bytes, and window is the
    // circular history that inflate writes into.
    std::vector<juce::uint8> row, previous, window;
    juce::int64 rowFill = 0;
    int windowPos = 0, windowFill = 0;
    // Totals counted from the start of the whole inflated and compressed streams, not from the
    // resume point.
    juce::int64 out = 0, in = 0;
    juce::int64 firstRowOffset = 0, nextRow = 0;
    ResumePoint boundary;
};

juce::Image FilmStrip::decode (int index)
{
    // Takes the point at or before the frame, or the last one so far. With 9 frames per point and
    // two points, frame 30 asks for point 3 but starts from point 1 at frame 9, leaving points for
    // 18 and 27 on the way.
    const auto pointIndex = juce::jmin (index / framesPerPoint, (int) points.size() - 1);
    if (pointIndex < 0)
        return {};

    // Left uncleared because a successful run writes all its pixels; after a failure the image is
    // thrown away.
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, frameHeight, false);

    // The decoder may add points; the vector then moves its pointers, not the points.
    const ResumePoint& from = *points[(size_t) pointIndex];
    Decoder decoder (*this, from);

    if (! decoder.run (index, image))
        return {};

    return image;
}
