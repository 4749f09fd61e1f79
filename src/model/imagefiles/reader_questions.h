#pragma once

// What the image readers ask the user: whether an MRC file of several
// sections opens as a stack or a volume, and how a headerless file's values
// are laid out. The image windows install the dialogs that ask; without
// them (tools, tests of the readers alone) every question counts as
// cancelled and the file is not opened.

#include <optional>

struct RawImageParameters;

class ReaderQuestions
{
public:
    virtual ~ReaderQuestions();
    // True for an image stack, false for a 3-D image volume; none when
    // cancelled.
    virtual std::optional<bool> askMrcOpensAsStack() = 0;
    // Lets the user edit the layout; false, leaving it as it was, when
    // cancelled.
    virtual bool askRawImageLayout(RawImageParameters& parameters) = 0;
};

// The installed questions (not owned), or null.
void setReaderQuestions(ReaderQuestions* questions);
ReaderQuestions* readerQuestions();
