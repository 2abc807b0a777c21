// RiDir::HighlightedTextEditor: the text editor of every text tab.
//
// It changes the toolkit's editor in three ways. It paints each line in the pens of the
// tokenizer's runs, through a cache of tokenized lines: entry i is line i tokenized from the
// end state of entry i - 1 (line 0 from the tokenizer's default state), so the cache is always
// a prefix of the document and grows only as deep as the deepest line painted. It supplies the
// editing hooks around Enter, typed brackets and quotes and the line-comment key from the
// language's behaviour. And it takes the shortcuts configuration's selection style and replays
// the user's rebound editing chords as the built-in ones. A file with no language (or every
// file, with highlighting off) gets one without a tokenizer and behaviour: it paints and edits
// plain text, and its keys are those of every other tab.
//
// The cache (Syntax::TokenCache) holds every painted line's runs in compact entries and its end
// state in a shared table, so a whole large file costs little more than its text; a line is
// painted from a view by index into it.
//
// After a change of the text the cache keeps only the entries of the leading lines that are
// still the very same line objects (lines are immutable, and the editor keeps a snapshot of
// the line buffer the entries were made from, so an unchanged object means unchanged text and,
// by the chain, an unchanged start state); what follows is tokenized again from there when it
// is painted. Comparing with the snapshot passes over the chunks of lines both share without
// looking at their lines, and lines are read for tokenizing without cutting them out of the
// text, so a whole large file costs its runs and no string per line. The toolkit repaints only the
// lines an edit touched, so when an edit changes the state a line ends in, the lines below it
// change colour too and the whole view is repainted.
//
// Runs come from tokenizers that may be user grammars: they are painted by position and never
// trusted to be in order, inside the line or of positive length, and a tokenizer that raises
// leaves its line in the plain text pen instead of ending the paint.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/editing/LanguageBehaviour.h"
#include "ide/syntax/SyntaxTheme.h"
#include "ide/syntax/SyntaxTokenizer.h"
#include "ide/syntax/TokenCache.h"
#include "toolkit/editor/TextEditor.h"

namespace RiDir {

class HighlightedTextEditor : public Vx::Uix::TextEditor {
    VX_OBJECT(HighlightedTextEditor, "RiDir.HighlightedTextEditor", Vx::Uix::TextEditor)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    HighlightedTextEditor();

    // Null paints plain.
    Vx::Ref<Syntax::SyntaxTokenizer> tokenizer;
    // Null paints plain.
    Vx::Ref<Syntax::SyntaxTheme> theme;
    // Null switches every editing hook off.
    Vx::Ref<LanguageBehaviour> behaviour;
    // Entry i is the tokenization of line i; null when nothing is cached.
    Vx::Ref<Syntax::TokenCache> lineTokens;
    int32_t cachedLineCount = 0;

    // Drops the whole token cache.
    void invalidateCache();
    // Tokenizes lines until the cache covers line 0 to lineIndex (or the last line).
    void ensureCacheUpTo(int32_t lineIndex);

    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    // The plain editor's Ctrl letters and every letter the shortcuts bind to an editor action.
    bool claimsControlKey(int32_t code, int32_t character) override;
    void onContentChanged() override;
    StringRef computeIndentForNewLine(const StringRef& lineText, int32_t col) override;
    void postInsertNewLine(const StringRef& lineText, int32_t col) override;
    StringRef completionForInsertedChar(uint16_t ch) override;
    bool shouldSkipInsertedChar(uint16_t ch, const StringRef& lineText, int32_t col) override;
    // Comments or uncomments the cursor line; an edit like any other (undo step, listeners).
    bool toggleLineComment() override;
    void drawLine(Vx::Uix::Graphics& g, const StringRef& lineText, int32_t lineIndex, double px, double py,
                  double top, double bottom) override;
    // One pass of the tokenizer (beginPass): the lines this paint shows.
    void paint(Vx::Uix::Graphics& g) override;

private:
    // The runs to paint line lineIndex with: the cached entry, else the line tokenized alone
    // from the default state into a cache of its own. Raises what the tokenizer raises.
    Syntax::TokenCache::LineView tokensFor(int32_t lineIndex, const StringRef& lineText);
    // Appends the line's runs and end state to the cache, straight from the tokenizer (a missing
    // result or end state reads as "no runs, state unchanged").
    void tokenizeInto(Syntax::TokenCache& cache, const StringRef& line, const Vx::Ref<Syntax::TokenizerState>& state);
    // Keeps the first count entries.
    void truncateCache(int32_t count);
    // After the text changed: trims the cache to the unchanged leading lines and repaints the
    // whole view when the lines below the edit may have changed colour.
    void reconcileCache();
    void reportTokenizerFailure(const StringRef& message);

    // The lines as they were when lineTokens' entries were made (a snapshot sharing their
    // storage); null with the cache.
    Vx::Ref<Vx::Uix::LineBuffer> tokenLines_;
    // The cache of a line painted outside lineTokens, for the time of its paint.
    Vx::Ref<Syntax::TokenCache> loneLine_;
    // Where the tokenizer leaves each line's end state before the cache takes it in.
    Vx::Ref<Syntax::TokenizerState> endState_;
    // A failure is reported once until the text changes.
    bool failureReported_ = false;
};

}  // namespace RiDir
