// The standard library's prime rehash policy for hash tables: whether an insertion must grow
// the bucket array, and to which prime bucket count.
#include <cmath>

#include "game/core/kernel_types.h"
#include "protos.h"

namespace {

// Ascending prime bucket counts.
const u32 kPrimes[256] = {
    2u,          3u,          5u,          7u,          11u,         13u,         17u,         19u,
    23u,         29u,         31u,         37u,         41u,         43u,         47u,         53u,
    59u,         61u,         67u,         71u,         73u,         79u,         83u,         89u,
    97u,         107u,        127u,        137u,        149u,        163u,        179u,        197u,
    223u,        241u,        263u,        293u,        317u,        347u,        379u,        409u,
    443u,        479u,        521u,        563u,        607u,        659u,        719u,        787u,
    853u,        929u,        1009u,       1087u,       1181u,       1277u,       1381u,       1489u,
    1607u,       1733u,       1867u,       2017u,       2179u,       2351u,       2539u,       2741u,
    2953u,       3181u,       3433u,       3701u,       3989u,       4297u,       4637u,       4999u,
    5387u,       5807u,       6257u,       6761u,       7283u,       7853u,       8461u,       9127u,
    9833u,       10597u,      11423u,      12323u,      13291u,      14321u,      15427u,      16619u,
    17903u,      19289u,      20789u,      22391u,      24121u,      25981u,      27983u,      30139u,
    32467u,      34981u,      37691u,      40597u,      43753u,      47123u,      50753u,      54667u,
    58889u,      63439u,      68329u,      73589u,      79259u,      85361u,      91939u,      99017u,
    106649u,     114859u,     123701u,     133241u,     143501u,     154571u,     166471u,     179287u,
    193093u,     207967u,     223999u,     241249u,     259823u,     279823u,     301361u,     324557u,
    349553u,     376463u,     405437u,     436649u,     470263u,     506459u,     545437u,     587417u,
    632627u,     681337u,     733793u,     790271u,     851093u,     916613u,     987191u,     1063177u,
    1145003u,    1233143u,    1328051u,    1430279u,    1540367u,    1658927u,    1786613u,    1924129u,
    2072209u,    2231687u,    2403451u,    2588419u,    2787649u,    3002189u,    3233257u,    3482147u,
    3750151u,    4038761u,    4349581u,    4684357u,    5044859u,    5433119u,    5851249u,    6301553u,
    6786529u,    7308817u,    7871293u,    8477071u,    9129457u,    9832061u,    10588729u,   11403661u,
    12281303u,   13226467u,   14244359u,   15340597u,   16521187u,   17792633u,   19161929u,   20636621u,
    22224793u,   23935187u,   25777207u,   27761003u,   29897449u,   32198311u,   34676261u,   37344887u,
    40218917u,   43314107u,   46647487u,   50237417u,   54103603u,   58267327u,   62751503u,   67580753u,
    72781669u,   78382823u,   84415031u,   90911501u,   97907899u,   105442747u,  113557441u,  122296627u,
    131708363u,  141844463u,  152760577u,  164516761u,  177177701u,  190812983u,  205497623u,  221312393u,
    238344209u,  256686767u,  276440947u,  297715349u,  320626993u,  345301883u,  371875709u,  400494629u,
    431315999u,  464509303u,  500257117u,  538756007u,  580217723u,  624870247u,  672959143u,  724748867u,
    780524279u,  840592019u,  905282467u,  974951381u,  1049981879u, 1130786599u, 1217809937u, 1311530443u,
    1412463469u, 1521164101u, 1638230137u, 1764305371u, 1900083121u, 2046310073u, 2203790389u, 2373390133u,
    2556041981u, 2752750349u, 2964597017u, 3192747007u, 3438455011u, 3703072249u, 3988053941u, 4294967291u,
};

// Float to unsigned, saturating: NaN and negative values give 0.
u32 to_unsigned(float f) {
    // The test is written as a negated greater-than because every comparison with NaN is false, so
    // NaN leaves here together with zero and negatives instead of reaching the cast.
    if (!(f > 0.0f)) return 0;
    // The bound is 2^32. Converting a float that large to u32 is undefined in C++, so it is
    // clamped first.
    if (f >= 4294967296.0f) return 0xFFFFFFFFu;
    // The cast drops the fraction, 10.7 giving 10, which is why the resize limits go through
    // std::ceil before they come here.
    return u32(f);
}

// Binary search for the first table entry that is at least want: 14 gives 17, 17 gives 17 and 0
// gives 2. It relies on kPrimes staying in ascending order.
u32 prime_not_below(u32 want) {
    const u32* lo = kPrimes;
    const u32* hi = kPrimes + 256;
    while (lo < hi) {
        const u32* mid = lo + (hi - lo) / 2;
        if (*mid < want)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A want above the last prime, such as the saturated 0xFFFFFFFF, runs off the table and gets
    // the last prime, which is then smaller than want.
    return lo == kPrimes + 256 ? kPrimes[255] : *lo;
}

// The count means something only when grow is 1; otherwise both fields are 0.
struct PolicyAnswer {
    u8 grow;
    u32 count;
};
static_assert(sizeof(PolicyAnswer) == 8);

}  // namespace

// Growth check (answer {grow byte, new bucket count}, policy {max load, growth factor, next
// resize}, bucket count, element count; stack: elements about to be added).
GUEST_FN(f_00293584) {
    auto& answer = ref<PolicyAnswer>(r0);
    auto& policy = ref<HashPolicy>(r1);
    const u32 added = stack_arg(sp, 0);
    answer = {0, 0};
    const u32 total = r3 + added;
    // next_resize caches the element count the present buckets may hold, so most insertions end
    // here without float work and with the policy untouched.
    if (total <= policy.next_resize) return ret(r0);
    // With 0 here, a positive want always exceeds it, and the growth product below is 0 too, so
    // the element count alone picks the first real size.
    const float buckets = r2 == 1 ? 0.0f : float(r2);  // the one-bucket array always goes
    float want = float(total) / policy.max_load;
    if (want > buckets) {
        // Growing by at least the growth factor keeps rehashes rare. With 11 buckets, 12 elements,
        // load 1.0 and growth 2.0, want rises from 12 to 22 and the prime is 23.
        if (policy.growth * buckets > want) want = policy.growth * buckets;
        const u32 p = prime_not_below(to_unsigned(want));
        // The limit is raised before any rehash has happened, so a caller must act on a grow
        // answer: the next check already assumes p buckets.
        policy.next_resize = to_unsigned(std::ceil(float(p) * policy.max_load));
        answer = {1, p};
    } else {
        // The buckets suffice and only the cached limit was too low, for example 0 with 23
        // buckets, 5 elements and load 1.0: the limit becomes 23 and the answer stays at no
        // growth.
        policy.next_resize = to_unsigned(std::ceil(buckets * policy.max_load));
    }
    return ret(r0);
}
