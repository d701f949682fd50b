#include "CopyAddDiff.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace updater {

namespace {

using Index = std::int32_t;  // kMaxDiffSourceSize fits

// The suffix array of `s` by prefix doubling: suffixes are sorted by their first byte, then each group that
// still shares a prefix of h bytes is sorted by the rank of the suffix h bytes further on, h doubling until
// every group is one suffix. A suffix's rank is the first index of its group.
std::vector<Index> SuffixArray(std::string_view s) {
    const Index n = static_cast<Index>(s.size());
    std::vector<Index> sa(n), rank(n), next(n);
    std::vector<Index> start(257, 0);
    for (unsigned char c : s) ++start[c + 1];
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    {
        std::vector<Index> fill(start.begin(), start.end() - 1);
        for (Index i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            rank[i] = start[c];
            sa[fill[c]++] = i;
        }
    }
    std::vector<std::pair<Index, Index>> open;
    for (int b = 0; b < 256; ++b)
        if (start[b + 1] - start[b] > 1) open.emplace_back(start[b], start[b + 1]);
    for (Index h = 1; !open.empty(); h *= 2) {
        const auto key = [&](Index i) { return i + h < n ? rank[i + h] : Index{-1}; };
        std::vector<std::pair<Index, Index>> still;
        for (const auto& [l, r] : open) {
            std::sort(sa.begin() + l, sa.begin() + r, [&](Index a, Index b) { return key(a) < key(b); });
            for (Index j = l; j < r;) {
                Index k = j + 1;
                while (k < r && key(sa[k]) == key(sa[j])) ++k;
                for (Index x = j; x < k; ++x) next[sa[x]] = j;
                if (k - j > 1) still.emplace_back(j, k);
                j = k;
            }
        }
        // The new ranks count only once every group of this round is sorted by the old ones.
        for (const auto& [l, r] : open)
            for (Index x = l; x < r; ++x) rank[sa[x]] = next[sa[x]];
        open = std::move(still);
    }
    return sa;
}

std::int64_t MatchLength(std::string_view a, std::string_view b) {
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < limit && a[i] == b[i]) ++i;
    return static_cast<std::int64_t>(i);
}

// The longest prefix of `tail` found in the source, and where: a binary search over the suffix array.
std::int64_t Search(const std::vector<Index>& sa, std::string_view source, std::string_view tail,
                    std::int64_t* position) {
    std::size_t low = 0, high = sa.size() - 1;
    while (high - low >= 2) {
        const std::size_t middle = low + (high - low) / 2;
        const std::string_view suffix = source.substr(static_cast<std::size_t>(sa[middle]));
        const std::size_t length = std::min(suffix.size(), tail.size());
        if (std::memcmp(suffix.data(), tail.data(), length) < 0) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const std::int64_t atLow = MatchLength(source.substr(static_cast<std::size_t>(sa[low])), tail);
    const std::int64_t atHigh = MatchLength(source.substr(static_cast<std::size_t>(sa[high])), tail);
    *position = atLow > atHigh ? sa[low] : sa[high];
    return std::max(atLow, atHigh);
}

}  // namespace

std::optional<CopyAddDiff> MakeCopyAddDiff(std::string_view source, std::string_view target) {
    if (source.empty() || source.size() > kMaxDiffSourceSize || target.size() > kMaxDiffSourceSize)
        return std::nullopt;
    const std::vector<Index> sa = SuffixArray(source);
    const auto oldSize = static_cast<std::int64_t>(source.size());
    const auto newSize = static_cast<std::int64_t>(target.size());
    const auto old = [&](std::int64_t i) { return source[static_cast<std::size_t>(i)]; };
    const auto now = [&](std::int64_t i) { return target[static_cast<std::size_t>(i)]; };

    CopyAddDiff diff;
    std::int64_t scan = 0, length = 0, position = 0, lastScan = 0, lastPosition = 0, lastOffset = 0;
    while (scan < newSize) {
        // Find the next stretch where an exact match beats the old alignment by more than 8 bytes.
        std::int64_t oldScore = 0;
        std::int64_t scored = scan += length;
        for (; scan < newSize; ++scan) {
            length = Search(sa, source, target.substr(static_cast<std::size_t>(scan)), &position);
            for (; scored < scan + length; ++scored)
                if (scored + lastOffset < oldSize && old(scored + lastOffset) == now(scored)) ++oldScore;
            if ((length == oldScore && length != 0) || length > oldScore + 8) break;
            if (scan + lastOffset < oldSize && old(scan + lastOffset) == now(scan)) --oldScore;
        }
        if (length == oldScore && scan != newSize) continue;

        // Extend the previous match forwards and this one backwards as far as they mostly agree.
        std::int64_t forward = 0;
        for (std::int64_t i = 0, same = 0, best = 0; lastScan + i < scan && lastPosition + i < oldSize;) {
            if (old(lastPosition + i) == now(lastScan + i)) ++same;
            ++i;
            if (same * 2 - i > best * 2 - forward) {
                best = same;
                forward = i;
            }
        }
        std::int64_t backward = 0;
        if (scan < newSize) {
            for (std::int64_t i = 1, same = 0, best = 0; scan >= lastScan + i && position >= i; ++i) {
                if (old(position - i) == now(scan - i)) ++same;
                if (same * 2 - i > best * 2 - backward) {
                    best = same;
                    backward = i;
                }
            }
        }
        // Where the two extensions overlap, split them where the bytes agree best.
        if (lastScan + forward > scan - backward) {
            const std::int64_t overlap = (lastScan + forward) - (scan - backward);
            std::int64_t same = 0, best = 0, split = 0;
            for (std::int64_t i = 0; i < overlap; ++i) {
                if (now(lastScan + forward - overlap + i) == old(lastPosition + forward - overlap + i))
                    ++same;
                if (now(scan - backward + i) == old(position - backward + i)) --same;
                if (same > best) {
                    best = same;
                    split = i + 1;
                }
            }
            forward += split - overlap;
            backward -= split;
        }

        for (std::int64_t i = 0; i < forward; ++i)
            diff.differences.push_back(static_cast<char>(now(lastScan + i) - old(lastPosition + i)));
        const std::int64_t fresh = (scan - backward) - (lastScan + forward);
        diff.fresh.append(
            target.substr(static_cast<std::size_t>(lastScan + forward), static_cast<std::size_t>(fresh)));
        const std::int64_t seek = (position - backward) - (lastPosition + forward);
        // A record that covers nothing only moves: its step joins the one before it, if there is one.
        if (forward == 0 && fresh == 0 && !diff.records.empty()) {
            diff.records.back().seek += seek;
        } else {
            diff.records.push_back({forward, fresh, seek});
        }

        lastScan = scan - backward;
        lastPosition = position - backward;
        lastOffset = position - scan;
    }

    return diff;
}

bool ApplyCopyAddDiff(std::string_view source, DiffParts& parts, std::string& target, std::string* error) {
    const auto fail = [error](const std::string& why) {
        if (error->empty()) *error = why;
        return false;
    };
    const auto sourceSize = static_cast<std::int64_t>(source.size());
    const auto targetSize = static_cast<std::int64_t>(target.size());
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    std::int64_t made = 0, position = 0;
    bool first = true;
    error->clear();
    while (const std::optional<DiffRecord> r = parts.NextRecord(error)) {
        // Each record is checked against what is left of the file before anything of it is made, and must
        // make something: records are read off the patch as they come, and only that bounds their count.
        if (r->add < 0 || r->fresh < 0 || r->add > targetSize - made || r->fresh > targetSize - made - r->add)
            return fail("the difference makes a file of another size");
        if (r->add == 0 && r->fresh == 0 && !first)
            return fail("the difference holds a record that makes nothing");
        first = false;
        if (position < 0 || position > sourceSize || r->add > sourceSize - position)
            return fail("the difference reaches outside the file it was made from");
        char* out = target.data() + made;
        if (!parts.AddDifferences(source.data() + position, out, static_cast<std::size_t>(r->add), error) ||
            !parts.TakeFresh(out + r->add, static_cast<std::size_t>(r->fresh), error))
            return fail("the difference is cut");
        made += r->add + r->fresh;
        // The step is any 64-bit value: computed without overflow, checked where the next record uses it.
        const std::int64_t moved = position + r->add;
        if ((r->seek > 0 && moved > kMost - r->seek) || (r->seek < 0 && moved < kLeast - r->seek))
            return fail("the difference reaches outside the file it was made from");
        position = moved + r->seek;
    }
    if (!error->empty()) return false;
    if (made != targetSize) return fail("the difference makes a file of another size");
    if (!parts.Finished()) return fail("the difference has more than it makes");
    return true;
}

namespace {

// The parts of a difference held whole.
class HeldParts : public DiffParts {
public:
    explicit HeldParts(const CopyAddDiff& diff) : diff_(diff) {}
    std::optional<DiffRecord> NextRecord(std::string*) override {
        if (record_ == diff_.records.size()) return std::nullopt;
        return diff_.records[record_++];
    }
    bool AddDifferences(const char* from, char* to, std::size_t count, std::string* error) override {
        if (count > diff_.differences.size() - added_) return Fail(error);
        for (std::size_t i = 0; i < count; ++i)
            to[i] = static_cast<char>(from[i] + diff_.differences[added_++]);
        return true;
    }
    bool TakeFresh(char* to, std::size_t count, std::string* error) override {
        if (count > diff_.fresh.size() - fresh_) return Fail(error);
        std::memcpy(to, diff_.fresh.data() + fresh_, count);
        fresh_ += count;
        return true;
    }
    bool Finished() override { return added_ == diff_.differences.size() && fresh_ == diff_.fresh.size(); }

private:
    static bool Fail(std::string* error) {
        *error = "the difference is cut";
        return false;
    }
    const CopyAddDiff& diff_;
    std::size_t record_ = 0, added_ = 0, fresh_ = 0;
};

}  // namespace

std::optional<std::string> ApplyCopyAddDiff(std::string_view source, const CopyAddDiff& diff,
                                            std::uint64_t targetSize, std::string* error) {
    // The held parts say how much they make: nothing is made larger than that.
    if (targetSize != diff.differences.size() + diff.fresh.size()) {
        *error = "the difference makes a file of another size";
        return std::nullopt;
    }
    std::string target(static_cast<std::size_t>(targetSize), '\0');
    HeldParts parts(diff);
    if (!ApplyCopyAddDiff(source, parts, target, error)) return std::nullopt;
    return target;
}

}  // namespace updater
