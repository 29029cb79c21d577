/*
 * Tests one bucketed hash map design with text, 64-bit integer and character code keys. A key's
 * hash, masked by the bucket count less one, picks a bucket, and entries inside a bucket stay
 * sorted by key. The tests therefore look into buckets through GetBucket as well as asking Find.
 * Helpers make text keys that collide on purpose, and a counter of live objects shows whether the
 * map or the caller deletes a value. Buckets appear with the first insertion or a Resize and are
 * gone after Clear.
 */
#include "core/containers/MHashMap.h"

#include "TextTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Tracked
{
    // Shared by the tests in this program, so a test that checks it sets it to zero first.
    static int alive;
    int id;
    explicit Tracked(int i) : id(i) { ++alive; }
    virtual ~Tracked() { --alive; }
};
int Tracked::alive = 0;

uint32_t BucketOf(MTextRef text)
{
    // Repeats the map's own choice of bucket, which holds only while the map has 32 buckets. If
    // its first size changes, this mask must follow.
    return HashNoCase(text) & 31u;
}

// Keys "k0", "k1", ... that all fall into one bucket, in increasing CompareNoCase order.
std::vector<MString> KeysInOneBucket(int count)
{
    std::vector<MString> keys;
    for (int i = 0; keys.size() < size_t(count); ++i)
    {
        // Numbers start at 1000 so that they all have four digits for the first 9000 tries.
        // Numeric order is then text order as well; with mixed lengths "k10" would sort before
        // "k9".
        MString key = MString::FromCString(("k" + std::to_string(1000 + i)).c_str());
        // Bucket 5 is an arbitrary pick, but the test of long buckets reads the same number.
        if (BucketOf(key) == 5)
            keys.push_back(key);
    }
    return keys;
}

// Equal neighbours are allowed because the map keeps duplicate keys. A failed assertion leaves
// only this helper, not the test that called it.
template <typename Map> void ExpectBucketSorted(const Map& map)
{
    for (int32_t b = 0; b < map.GetBucketCount(); ++b)
    {
        const auto& bucket = map.GetBucket(b);
        for (int32_t i = 1; i < bucket.GetCount(); ++i)
            ASSERT_LE(CompareNoCase(bucket[i - 1].key, bucket[i].key), 0) << "bucket " << b << " at " << i;
    }
}
} // namespace

TEST(MHashMapTest, EmptyMapReportsAbsentWithoutBuckets)
{
    // With no bucket allocated there is nothing to index, so lookups must answer null before they
    // touch one. Removing and clearing must not create any either.
    MStringHashMap<Tracked> map;
    EXPECT_EQ(map.Find("Gain"), nullptr);
    EXPECT_FALSE(map.Contains("Gain"));
    map.Remove("Gain", false);
    map.Clear(false, true);
    EXPECT_EQ(map.GetBucketCount(), 0);
    EXPECT_EQ(map.GetCount(), 0);

    MStringMap texts;
    EXPECT_EQ(texts.Find("x"), nullptr);
    MHashMap<Tracked> objects;
    // This form of the map takes the hash from the caller as the second argument.
    EXPECT_EQ(objects.Find(7, 7), nullptr);
    MCharMap chars;
    EXPECT_EQ(chars.Find(u'A'), nullptr);
}

TEST(MHashMapTest, TextKeysIgnoreCaseAndStorageMode)
{
    Tracked::alive = 0;
    MStringHashMap<Tracked> map;
    map.Insert("Gain", new Tracked(1));
    map.Insert(MString::FromCString("Output Level"), new Tracked(2)); // 16-bit inline key
    EXPECT_EQ(map.GetBucketCount(), 32);
    // The mask is the bucket count less one, which works as a remainder only for powers of two.
    EXPECT_EQ(map.GetMask(), 31);

    struct Case
    {
        MString key;
        int expected; // 0: absent
    };
    // Beside case variants, the table holds near misses that must stay absent: a doubled blank, a
    // prefix, a longer name and the empty key.
    const Case cases[] = {
        {"Gain", 1},          {"GAIN", 1},
        {"gain", 1},          {MString::FromCString("gAiN"), 1},
        {"output level", 2},  {"OUTPUT LEVEL", 2},
        {"Output  Level", 0}, {"Gai", 0},
        {"Gains", 0},         {"", 0},
    };
    for (const Case& c : cases)
    {
        Tracked* found = map.Find(c.key);
        if (c.expected == 0)
            EXPECT_EQ(found, nullptr) << thrumwell::test::Readable(c.key);
        else
        {
            ASSERT_NE(found, nullptr) << thrumwell::test::Readable(c.key);
            EXPECT_EQ(found->id, c.expected);
        }
        EXPECT_EQ(map.Contains(c.key), c.expected != 0);
    }
}

TEST(MHashMapTest, KeysDifferingInAccentsMatchWithinTheirBucket)
{
    // The hash folds only ASCII case, so an accented key is found when it lands in the same
    // bucket; the bucket's own comparison ignores accents and case.
    MString plain, accented;
    // Looks for a pair of names that differ only in the accent and whose hashes agree in the low
    // five bits. The counter is spread over three characters, so no name repeats: 300 gives 'o',
    // '1' and '1', hence "cafeo11".
    for (int i = 0; i < 2000; ++i)
    {
        std::u16string a = u"cafe" + std::u16string(1, char16_t(u'a' + i % 26)) +
                           char16_t(u'0' + i / 26 % 10) + char16_t(u'0' + i / 260);
        std::u16string b = a;
        b[3] = u'\u00C9'; // É
        MString pa = MString::FromUTF16(a.data(), int32_t(a.size()));
        MString pb = MString::FromUTF16(b.data(), int32_t(b.size()));
        if (BucketOf(pa) == BucketOf(pb))
        {
            plain = pa;
            accented = pb;
            break;
        }
    }
    // Without a colliding pair the rest would prove nothing, so the test stops here.
    ASSERT_FALSE(plain.IsEmpty());

    MStringMap map;
    map.Add(plain, "value");
    MString* found = map.Find(accented);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, "value");
}

TEST(MHashMapTest, DuplicateKeysGiveTwoEntries)
{
    MStringCountMap counts;
    // Insert does not look for an existing key, so the second spelling adds an entry instead of
    // replacing the value.
    counts.Insert("Preset", 1);
    counts.Insert("PRESET", 2);
    EXPECT_EQ(counts.GetCount(), 2);
    int32_t* found = counts.Find("preset");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(*found == 1 || *found == 2);
    // Find returns a pointer into the map. Whichever entry it found, the stored values then add up
    // to 1 + 2 + 1 = 4, while a copy would leave 3.
    ++*found; // the counting idiom: increment in place
    int32_t total = 0;
    for (int32_t b = 0; b < counts.GetBucketCount(); ++b)
        for (const auto& e : counts.GetBucket(b))
            total += e.value;
    EXPECT_EQ(total, 4);
}

TEST(MHashMapTest, LongBucketsStaySortedAndSearchable)
{
    struct Case
    {
        const char* order;
        int count;
    };
    const Case cases[] = {
        {"increasing", 9}, {"decreasing", 9}, {"shuffled", 9}, {"shuffled", 40}, {"increasing", 40}};
    std::mt19937 random(11);
    for (const Case& c : cases)
    {
        // All the keys share a bucket, so insertion and search inside it do the whole work. The
        // order of insertion varies, and the final order must not.
        std::vector<MString> keys = KeysInOneBucket(c.count);
        std::sort(keys.begin(), keys.end(),
                  [](const MString& a, const MString& b) { return CompareNoCase(a, b) < 0; });
        std::vector<MString> order = keys;
        if (std::string(c.order) == "decreasing")
            std::reverse(order.begin(), order.end());
        else if (std::string(c.order) == "shuffled")
            std::shuffle(order.begin(), order.end(), random);

        MStringMap map;
        // The key is also the value, so a lookup that lands on a neighbour is noticed.
        for (const MString& k : order)
            map.Add(k, k);
        const auto& bucket = map.GetBucket(5);
        ASSERT_EQ(bucket.GetCount(), c.count) << c.order;
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(bucket[i].key, keys[i]) << c.order << " " << c.count << " at " << i;
        for (const MString& k : keys)
        {
            MString* v = map.Find(k);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(*v, k);
        }
        // This key was never generated, since the numbers start at 1000.
        EXPECT_EQ(map.Find("k0"), nullptr);
    }
}

TEST(MHashMapTest, RemoveDeletesUnlessForgetAndClearStartsAfresh)
{
    Tracked::alive = 0;
    {
        MStringHashMap<Tracked> map;
        // 200 keys over 32 buckets put several entries into at least some of them, which gives the
        // order check something to compare.
        for (int i = 0; i < 200; ++i)
            map.Insert(MString::FromCString(("name" + std::to_string(i)).c_str()), new Tracked(i));
        EXPECT_EQ(map.GetCount(), 200);
        ExpectBucketSorted(map);

        map.Remove("absent", false);
        EXPECT_EQ(map.GetCount(), 200);
        map.Remove("NAME7", false);
        EXPECT_EQ(map.GetCount(), 199);
        EXPECT_EQ(Tracked::alive, 199);
        EXPECT_EQ(map.Find("name7"), nullptr);

        Tracked* kept = map.Find("name8");
        // With true the entry goes but the object stays alive, and the caller owns it from then
        // on. The pointer has to be fetched before the removal, as the map no longer knows it
        // afterwards.
        map.Remove("name8", true);
        EXPECT_EQ(Tracked::alive, 199);
        delete kept;

        // Deletes the 198 objects still held and drops the buckets too, so count and mask return
        // to zero as in a new map.
        map.Clear(false, false);
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_EQ(map.GetCount(), 0);
        EXPECT_EQ(map.GetBucketCount(), 0);
        EXPECT_EQ(map.GetMask(), 0);
        EXPECT_EQ(map.Find("name9"), nullptr);

        map.Insert("again", new Tracked(1));
        // The map can be used again after Clear: the next insertion sizes it as the first one did.
        EXPECT_EQ(map.GetBucketCount(), 32);
        EXPECT_EQ(map.GetMask(), 31);
        EXPECT_EQ(map.Find("AGAIN")->id, 1);
    }
    EXPECT_EQ(Tracked::alive, 0); // the destructor deletes what is left
}

TEST(MHashMapTest, SixtyFourBitKeysCompareSigned)
{
    Tracked::alive = 0;
    {
        MHashMap<Tracked> map;
        // A request for 20 buckets gives 32, a power of two as the mask needs.
        map.Resize(20);
        EXPECT_EQ(map.GetBucketCount(), 32);
        EXPECT_EQ(map.GetMask(), 31);

        // Integer keys hash to themselves: all three land in bucket 1.
        const int64_t keys[] = {33, -31, 1};
        // The low five bits of 33, -31 and 1 are all 1. Signed comparison orders them -31, 1, 33;
        // an unsigned one would put -31 last, as its 64-bit pattern is a huge number.
        for (int64_t k : keys)
            map.Insert(uint64_t(k), new Tracked(int(k)), MHashMap<Tracked>::HashInteger(uint64_t(k)));
        const auto& bucket = map.GetBucket(1);
        ASSERT_EQ(bucket.GetCount(), 3);
        EXPECT_EQ(int64_t(bucket[0].key), -31);
        EXPECT_EQ(int64_t(bucket[1].key), 1);
        EXPECT_EQ(int64_t(bucket[2].key), 33);
        for (int64_t k : keys)
            EXPECT_EQ(map.Find(uint64_t(k), MHashMap<Tracked>::HashInteger(uint64_t(k)))->id, int(k));

        // Object addresses as keys.
        Tracked* object = new Tracked(99);
        uint64_t address = uint64_t(uintptr_t(object));
        // The object is stored under its own address. The hash is taken from the pointer here and
        // from the integer below, and both must agree for the lookup to work.
        map.Insert(address, object, MHashMap<Tracked>::HashAddress(object));
        EXPECT_EQ(map.Find(address, MHashMap<Tracked>::HashAddress(address)), object);
        // Passing false deletes the object, which leaves the three inserted before. From here on
        // the pointer must not be used.
        map.Remove(address, MHashMap<Tracked>::HashAddress(address), false);
        EXPECT_EQ(Tracked::alive, 3);
        EXPECT_EQ(map.GetCount(), 3);
    }
    EXPECT_EQ(Tracked::alive, 0);

    MHashMap<Tracked> fresh;
    fresh.Insert(5, new Tracked(5), 5);
    EXPECT_EQ(fresh.GetBucketCount(), 32); // the first insertion sizes the map
    EXPECT_EQ(MHashMap<Tracked>::HashAddress(uint64_t(0x1234500000080ull)), 0x80u ^ 1u);
}

TEST(MHashMapTest, CharacterMapFindsBytesByCode)
{
    MCharMap map;
    const struct
    {
        uint16_t code;
        uint8_t byte;
    } pairs[] = {{0x20AC, 0x80}, {0x00E9, 0xE9}, {0x0152, 0x8C},
                 {0x2122, 0x99}, {0x010C, 0xC8}, {0x0001, 0x01}};
    for (const auto& p : pairs)
        map.Insert(p.code, p.byte);
    EXPECT_EQ(map.GetBucketCount(), 32);
    for (const auto& p : pairs)
    {
        const uint8_t* found = map.Find(p.code);
        ASSERT_NE(found, nullptr) << p.code;
        EXPECT_EQ(*found, p.byte);
    }
    // A code without an entry gives null rather than a zero byte, so callers can tell the two
    // apart.
    EXPECT_EQ(map.Find(0x0041), nullptr);
    EXPECT_EQ(map.Find(0xFFFF), nullptr);
}
