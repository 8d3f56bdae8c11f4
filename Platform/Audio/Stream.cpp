// Streamed events: the sample is read from its bank on disc a chunk at a time
// (the stream buffer size) while it plays. The loader thread reads; the
// system's update queues what was read on the voice, in order, and asks for
// the next chunks. A voice that plays out its queue before the next chunk has
// come is starving until the chunk is queued.
#include "Platform/Audio/AudioInternal.h"

#include <algorithm>

namespace Audio::Detail {

namespace {

// Each chunk cycles through EMPTY, READING, READY and QUEUED. RequestChunk claims the next byte
// range at the stream's cursor and hands this job to the loader, or runs it on the calling thread.
// StreamPublish turns finished jobs into READY chunks, and StreamService queues those on the
// voice's source, takes back the played ones and asks for more. Two counters keep the order:
// nextSequence numbers the requests and playSequence names the one to queue next. StreamCreate
// reads nothing; StreamRewind resets the stream and starts the first reads.
void RunReadJob(Job* job)
{
    auto* read = static_cast<StreamChunk::ReadJob*>(job);
    StreamChunk& chunk = *read->chunk;
    File file;
    Result r = OpenPath(read->stream->owner->def->bank->path, file);
    if (r == OK)
    {
        r = ReadFileAt(file, chunk.position, chunk.data, chunk.bytes);
        CloseFile(file);
    }
    // An open failure and a read failure end up in the same field. The chunk's state stays
    // untouched here; StreamPublish changes it, or RequestChunk for a blocking read.
    read->result = r;
}

// Once the owner is keyed off, reading no longer wraps at the loop end but runs on to the end of
// the sample.
bool Looping(const Stream& stream)
{
    return stream.owner->def->Looping() && !stream.owner->keyedOff;
}

// Asks for the next stretch of the sample into `chunk`; with `blocking` it is
// read at once.
void RequestChunk(Stream& stream, StreamChunk& chunk, bool blocking)
{
    const SampleRecord& sample = *stream.owner->def->Sample();
    // Samples are 16-bit, so a stereo frame takes 4 bytes. Loop points count frames, while the
    // cursor and the sizes here count bytes.
    const uint32_t frameBytes = sample.channels.get() * 2;
    const uint32_t size = sample.dataSize.get();
    const bool loop = Looping(stream);
    const uint32_t end = loop ? sample.loopEnd.get() * frameBytes : size;
    // The wrap happens on the request after the loop end, so no chunk spans it. With a stereo loop
    // end of 3000 frames (12000 bytes) and 4096-byte chunks, a cursor at 8192 gets a short chunk
    // of 3808 bytes, and the next one begins at the loop start.
    if (loop && stream.cursor >= end)
        stream.cursor = sample.loopStart.get() * frameBytes;
    // The inner min keeps the unsigned subtraction from wrapping round when the cursor is already
    // past the end.
    const uint32_t bytes = std::min(stream.chunkBytes, end - std::min(end, stream.cursor));
    // Reached by an empty sample, or when key-off comes after the cursor has already reached the
    // end of the data. The chunk keeps its state and uses no sequence number.
    if (bytes == 0)
    {
        stream.allRead = true;
        return;
    }
    chunk.position = stream.dataStart + stream.cursor;
    chunk.bytes = bytes;
    chunk.sequence = stream.nextSequence++;
    stream.cursor += bytes;
    // Set along with the last chunk, so that no further request is made. A looping stream skips
    // this because it wraps instead.
    if (!loop && stream.cursor >= size)
        stream.allRead = true;
    chunk.state = StreamChunk::READING;
    chunk.job.chunk = &chunk;
    chunk.job.stream = &stream;
    chunk.job.run = RunReadJob;
    if (blocking)
    {
        RunReadJob(&chunk.job);
        chunk.job.done.store(true);
        chunk.state = chunk.job.result == OK ? StreamChunk::READY : StreamChunk::EMPTY;
        // One failed chunk marks the whole stream, and a later good read does not clear the mark.
        stream.failed = stream.failed || chunk.job.result != OK;
    }
    else
        TheSystem()->loader.Submit(&chunk.job);
}

bool Reading(const Stream& stream)
{
    return std::any_of(std::begin(stream.chunks), std::end(stream.chunks),
                       [](const StreamChunk& c) { return c.state == StreamChunk::READING; });
}

} // namespace

Stream* StreamCreate(EventInstance& owner, bool)
{
    auto* stream = New<Stream>();
    if (!stream)
        return nullptr;
    stream->owner = &owner;
    // Whole 32-byte units, which hold whole frames of one or two channels.
    stream->chunkBytes = std::max(32u, TheSystem()->system.streamBufferSize / 32u * 32u);
    // The cursor is relative to the sample; adding this offset gives the position in the bank
    // file.
    stream->dataStart = owner.def->Sample()->dataOffset.get();
    for (StreamChunk& chunk : stream->chunks)
    {
        chunk.data = static_cast<uint8_t*>(Alloc(stream->chunkBytes + 32));
        alGenBuffers(1, &chunk.buffer);
        // A half-built stream also goes through StreamDestroy, which deletes only buffers with a
        // nonzero name.
        if (!chunk.data || alGetError() != AL_NO_ERROR)
        {
            StreamDestroy(stream);
            return nullptr;
        }
    }
    return stream;
}

void StreamDestroy(Stream* stream)
{
    if (!stream)
        return;
    // A running job writes into chunk memory and reads through the owner, so nothing may be freed
    // before the loader is done. The voice must have let go of the buffers too, as OpenAL refuses
    // to delete a queued one.
    if (Reading(*stream))
        TheSystem()->loader.WaitIdle();
    for (StreamChunk& chunk : stream->chunks)
    {
        if (chunk.buffer)
            alDeleteBuffers(1, &chunk.buffer);
        Free(chunk.data);
    }
    Delete(stream);
}

// Queued chunks are marked EMPTY without touching the source, so the voice's queue must already be
// cleared. Without blocking, the result is OK even if a read fails later; that failure shows up
// through StreamPublish.
Result StreamRewind(Stream& stream, bool blocking)
{
    if (Reading(stream))
        TheSystem()->loader.WaitIdle();
    stream.cursor = 0;
    stream.allRead = false;
    stream.starving = false;
    stream.failed = false;
    stream.used = false;
    // Both counters restart together; otherwise StreamService would wait for a number that no
    // chunk carries.
    stream.nextSequence = 0;
    stream.playSequence = 0;
    for (StreamChunk& chunk : stream.chunks)
        chunk.state = StreamChunk::EMPTY;
    for (StreamChunk& chunk : stream.chunks)
    {
        if (!stream.allRead)
            RequestChunk(stream, chunk, blocking);
    }
    return stream.failed ? ERR_FILE_BAD : OK;
}

void StreamPublish(Stream& stream)
{
    for (StreamChunk& chunk : stream.chunks)
    {
        // The acquire load makes sure the result and the data are looked at only after the done
        // flag has been seen.
        if (chunk.state != StreamChunk::READING || !chunk.job.done.load(std::memory_order_acquire))
            continue;
        if (chunk.job.result == OK)
            chunk.state = StreamChunk::READY;
        else
        {
            // The chunk is free again, but the failed flag keeps StreamService from asking for
            // more.
            chunk.state = StreamChunk::EMPTY;
            stream.failed = true;
        }
    }
}

// After the first StreamService call this stays true, even while every chunk is being refilled.
bool StreamHasData(const Stream& stream)
{
    return stream.used || std::any_of(std::begin(stream.chunks), std::end(stream.chunks), [](const StreamChunk& c) {
               return c.state == StreamChunk::READY || c.state == StreamChunk::QUEUED;
           });
}

void StreamService(Stream& stream, Voice& voice)
{
    const ALuint source = voice.source;
    const SampleRecord& sample = *stream.owner->def->Sample();
    stream.used = true;
    // Chunks played out go back to be filled again.
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint k = 0; k < processed; ++k)
    {
        ALuint buffer = 0;
        // A buffer has to leave the source's queue before it can be filled again; its name leads
        // back to its chunk.
        alSourceUnqueueBuffers(source, 1, &buffer);
        for (StreamChunk& chunk : stream.chunks)
        {
            if (chunk.buffer == buffer)
                chunk.state = StreamChunk::EMPTY;
        }
    }
    // Read chunks go on the voice in the order they were asked for.
    for (bool queued = true; queued;)
    {
        // Chunks may sit in the array out of order, hence the repeated passes. If chunk 0 holds
        // number 5 and chunk 1 holds number 4, the first pass queues only chunk 1 and the second
        // queues chunk 0.
        queued = false;
        for (StreamChunk& chunk : stream.chunks)
        {
            if (chunk.state != StreamChunk::READY || chunk.sequence != stream.playSequence)
                continue;
            alBufferData(chunk.buffer, sample.channels.get() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                         chunk.data, ALsizei(chunk.bytes), ALsizei(sample.rate.get()));
            alSourceQueueBuffers(source, 1, &chunk.buffer);
            chunk.state = StreamChunk::QUEUED;
            ++stream.playSequence;
            queued = true;
        }
    }
    for (StreamChunk& chunk : stream.chunks)
    {
        if (chunk.state == StreamChunk::EMPTY && !stream.allRead && !stream.failed)
            RequestChunk(stream, chunk, false);
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A source also stops when its queue runs dry, so a stop with data still to come means
    // starving, not the end.
    if (voice.started && state == AL_STOPPED && !StreamFinished(stream, voice))
        stream.starving = true;
}

bool StreamFinished(const Stream& stream, const Voice& voice)
{
    // A failed stream counts as finished at once, whatever is still queued.
    if (stream.failed)
        return true;
    if (!stream.allRead || !voice.started)
        return false;
    // Data being read or waiting to be queued has not been heard yet. For queued chunks the
    // source's state below decides.
    for (const StreamChunk& chunk : stream.chunks)
    {
        if (chunk.state == StreamChunk::READING || chunk.state == StreamChunk::READY)
            return false;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

} // namespace Audio::Detail
