/*
 * Holds the program-wide pointer through which readers reach the installed questions; replacing it
 * does not delete the former object.
 */
#include "model/imagefiles/reader_questions.h"

namespace {

ReaderQuestions* gReaderQuestions = nullptr;

} // namespace

ReaderQuestions::~ReaderQuestions() = default;

void setReaderQuestions(ReaderQuestions* questions)
{
    gReaderQuestions = questions;
}

ReaderQuestions* readerQuestions()
{
    return gReaderQuestions;
}
