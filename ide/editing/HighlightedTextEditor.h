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
// After a change of the text the editor finds the lines the edit changed by comparing a
// snapshot of the line buffer the entries were made from with the lines now, from the top and
// from the end (lines are immutable, so an unchanged object means unchanged text and, by the
// chain, the entries above the edit hold). The edited lines are tokenized again; when the last
// of them ends in the state the old last one ended in, every entry below them holds too and
// stays, so typing at the top of a long file costs the typed line. Otherwise the cache ends
// after the edited lines and what follows is tokenized again as far as it is painted, and, as
// the toolkit repaints only the lines an edit touched while the lines below change colour too,
// the whole view is repainted. Comparing with the snapshot passes over the chunks of lines both
// share without looking at their lines, and lines are read for tokenizing without cutting them
// out of the text, so a whole large file costs its runs and no string per line.
//
// A tokenizer that counts the time of its calls (a user's script, SyntaxTokenizer::passSeconds)
// is given a slice of each frame and no more: a paint, an edit or an idle tick calls it only
// while the pass's time is within sliceSeconds (the call in progress is finished). What a
// paint could not reach in its slice is filled on the idle ticks that follow, the lines in
// sight first: lines beyond the cache are tokenized ahead as a guess, from the default state
// at the first of them in sight (painted plain while not even that is done), and the cache
// goes on down to the deepest line painted, or after an edit that changed the states below it,
// down to the lines in sight. The ticks come also while another view holds the keys: the
// editor asks the window for them while it has such work. A guessed line whose start state the
// cache arrives with is taken over as it is; the others are tokenized again and repainted, so
// the colours end as a whole pass from line 0 gives them. Without such a tokenizer every pass
// runs whole, as above.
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
    // Told once, at an idle tick, that the tokenizer gave up on this file.
    Handler highlightingStoppedHandler;

    // The script time one paint, edit or idle tick may spend on a tokenizer that counts its
    // time: half a frame of 60 Hz, so the window keeps its pace while the colours fill in.
    static constexpr double sliceSeconds = 0.008;

    // Drops the whole token cache.
    void invalidateCache();
    // Tokenizes lines until the cache covers line 0 to lineIndex (or the last line), whatever
    // the time it takes.
    void ensureCacheUpTo(int32_t lineIndex);
    // Whether the tokenizer gave up on this file, which is painted plain from there on.
    bool highlightingStopped() const;
    // Whether lines wait for their colours on the idle ticks.
    bool isFillingIn() const;
    // Whether the idle ticks have work: colours to fill in, or the stop yet to be told.
    bool hasIdleWork() const;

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
    // Fills in the colours a paint left for later, in the rest of the frame's slice.
    void onIdleTick() override;
    int64_t nextIdleTickMillis() const override;

private:
    // The runs to paint line lineIndex with: the cached entry, else the line tokenized alone
    // from the default state into a cache of its own. Raises what the tokenizer raises.
    Syntax::TokenCache::LineView tokensFor(int32_t lineIndex, const StringRef& lineText);
    // tokensFor for a tokenizer that counts its time: the cached entry, else a guessed one, else
    // (the slice spent) no runs.
    Syntax::TokenCache::LineView slicedTokensFor(int32_t lineIndex, const StringRef& lineText);
    // Appends the line's runs and end state to the cache, straight from the tokenizer (a missing
    // result or end state reads as "no runs, state unchanged").
    void tokenizeInto(Syntax::TokenCache& cache, const StringRef& line, const Vx::Ref<Syntax::TokenizerState>& state);
    Vx::Ref<Syntax::TokenizerState> defaultState() const;
    // Extends the cache towards line `last`; with `sliced`, only while the pass is within its
    // slice. A guessed line that starts in the state the cache reached is copied, not tokenized.
    void extendCache(int32_t last, bool sliced);
    // Whether the tokenizer counts its time, and whether this pass may still call it.
    bool isSliced() const;
    bool sliceLeft() const;
    // Tokenizes line i as a guess: after the guessed lines when it follows them, else as the
    // first of new ones, from the default state.
    void guessLine(int32_t i);
    int32_t guessEnd() const noexcept { return guess_ ? guessFirst_ + guess_->getSize() : guessFirst_; }
    bool guessHolds(int32_t i) const noexcept { return guess_ && i >= guessFirst_ && i < guessEnd(); }
    // The lines first to last of the view (clamped to the document).
    int32_t firstLineInSight() const noexcept;
    int32_t lastLineInSight();
    // Notes that line i now has other colours than it was painted in; the idle tick repaints
    // the noted lines in sight.
    void noteRecoloured(int32_t i) noexcept;
    // The idle tick's work: the lines in sight first, then the cache down to wantedLine_.
    void fillIn();
    // Keeps the first count entries.
    void truncateCache(int32_t count);
    void truncateGuess(int32_t count);
    // Brings the snapshot and both caches in step with the lines when they changed without the
    // content-changed hook: only the entries of lines still the same stay.
    void syncWithLines();
    // The lines an edit changed: the old lines [first, oldEnd) are the new lines [first,
    // newEnd); those before and after are the very same line objects.
    struct Edit {
        int32_t first = 0;
        int32_t oldEnd = 0;
        int32_t newEnd = 0;
    };
    // What an edit did to a cache: nothing (it lies below it), kept every entry below the
    // edited lines (they end in the state they ended in), or cut it there (the lines below
    // may change colour).
    enum class Reconciled { Untouched, Kept, Recoloured };
    // Takes the edit into `cache`, whose entry 0 is the old line `from`: the edited lines are
    // tokenized again; the entries below them stay when their start state did, else they go.
    Reconciled reconcileIn(Vx::Ref<Syntax::TokenCache>& cache, int32_t from, const Edit& edit);
    // After the text changed: takes the edit into both caches and repaints the whole view when
    // the lines below the edit may have changed colour.
    void reconcileCache();
    void reportTokenizerFailure(const StringRef& message);

    // The lines as they were when the entries of lineTokens and guess_ were made (a snapshot
    // sharing their storage); null with both.
    Vx::Ref<Vx::Uix::LineBuffer> tokenLines_;
    // The cache of a line painted outside lineTokens, for the time of its paint.
    Vx::Ref<Syntax::TokenCache> loneLine_;
    // Where the tokenizer leaves each line's end state before the cache takes it in.
    Vx::Ref<Syntax::TokenizerState> endState_;
    // Lines guessFirst_ onwards tokenized ahead of the cache, the first from the default state;
    // null for none.
    Vx::Ref<Syntax::TokenCache> guess_;
    int32_t guessFirst_ = 0;
    // The deepest line painted without an entry of the cache: the idle ticks fill down to it.
    // An edit that changes the states below it lowers it to the last line in sight.
    int32_t wantedLine_ = -1;
    // The lines that changed colour since they were painted, for the next idle tick.
    int32_t recolourFrom_ = INT32_MAX;
    int32_t recolourTo_ = -1;
    // A paint since the last idle tick began the frame's pass; the tick spends what is left.
    bool paintedSinceTick_ = false;
    bool stopTold_ = false;
    // A failure is reported once until the text changes.
    bool failureReported_ = false;
};

}  // namespace RiDir
