#include "ThreadPageFaults.h"

#include <dlfcn.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vnt::test
{

namespace
{
constexpr unsigned long dataPages = 256; // 1 MiB: some 15000 faults between takes

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Mapping
{
    std::uintptr_t start = 0, end = 0;
    bool writable = false;
    bool fileBacked = false;
    std::string name;
};

std::vector<Mapping> mappings()
{
    std::vector<Mapping> list;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        std::istringstream fields(line);
        std::string range, perms, offset, device, name;
        unsigned long inode = 0;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        Mapping m;
        if (std::sscanf(range.c_str(), "%" SCNxPTR "-%" SCNxPTR, &m.start, &m.end) != 2)
            continue;
        m.writable = perms.size() > 1 && perms[1] == 'w';
        // The kernel's own pages ([vdso], [vvar]) are mapped as code is.
        m.fileBacked = inode != 0 || (name.size() > 1 && name[0] == '[' && name != "[heap]" && name.rfind("[stack", 0) != 0
                                      && name.rfind("[anon", 0) != 0);
        m.name = name;
        list.push_back(m);
    }
    return list;
}

// What the kernel answered, with the setting that decides it for a process without privileges.
std::string refusal(const char* what, int error)
{
    std::string text = std::string(what) + " (";
    switch (error)
    {
    case EACCES: text += "EACCES"; break;
    case EPERM: text += "EPERM"; break;
    case ENOSYS: text += "ENOSYS, no performance events in this kernel"; break;
    case ENOENT: text += "ENOENT, no page-fault event"; break;
    default: text += "errno " + std::to_string(error) + ", " + std::strerror(error); break;
    }
    std::ifstream paranoid("/proc/sys/kernel/perf_event_paranoid");
    std::string level;
    if (paranoid >> level)
        text += "; kernel.perf_event_paranoid = " + level;
    return text + "): every minor fault of the thread counts as memory, on code pages too";
}

// The kernel's software event for page faults: `config` PERF_COUNT_SW_PAGE_FAULTS_MIN is sampled
// as a minor fault ends, PERF_COUNT_SW_PAGE_FAULTS as any fault begins. Each sample holds the
// event's id (which of the two), the instruction and the address.
int openEvent(std::uint64_t config, bool withKernel, int group)
{
    perf_event_attr attr{};
    attr.size = sizeof(attr);
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = config;
    attr.sample_period = 1;
    attr.sample_type = PERF_SAMPLE_IDENTIFIER | PERF_SAMPLE_IP | PERF_SAMPLE_ADDR;
    // The leader is enabled and disabled for the group.
    attr.disabled = group < 0 ? 1 : 0;
    // When the thread sleeps and wakes (the leader's records alone): a fault that began before
    // the thread slept, and ended after, waited for the kernel.
    attr.context_switch = group < 0 ? 1 : 0;
    attr.sample_id_all = 1;
    // Faults taken inside system calls (the kernel writing to a fresh buffer) count too, where
    // the kernel lets a process see them.
    attr.exclude_kernel = withKernel ? 0 : 1;
    attr.exclude_hv = 1;
    return int(syscall(SYS_perf_event_open, &attr, 0, -1, group, 0));
}

std::uint64_t eventId(int fd)
{
    std::uint64_t id = 0;
    return ioctl(fd, PERF_EVENT_IOC_ID, &id) == 0 ? id : 0;
}
} // namespace

ThreadPageFaults::ThreadPageFaults()
{
    if (const char* forced = std::getenv("VNT_PAGE_FAULTS_UNSORTED"); forced != nullptr && std::strcmp(forced, "1") == 0)
    {
        unsortedReason = "VNT_PAGE_FAULTS_UNSORTED=1 (perf_event_open taken as refused): every minor fault of the "
                         "thread counts as memory, on code pages too";
        return;
    }
    bool withKernel = true;
    fd = openEvent(PERF_COUNT_SW_PAGE_FAULTS_MIN, withKernel, -1);
    if (fd < 0)
    {
        withKernel = false;
        fd = openEvent(PERF_COUNT_SW_PAGE_FAULTS_MIN, withKernel, -1);
    }
    if (fd < 0)
    {
        unsortedReason = refusal("perf_event_open refused", errno);
        return;
    }
    const long page = sysconf(_SC_PAGESIZE);
    ringBytes = (1 + dataPages) * (unsigned long)page;
    ring = mmap(nullptr, ringBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (ring == MAP_FAILED)
    {
        unsortedReason = refusal("the page-fault event's ring not mapped", errno);
        ring = nullptr;
        closeEvents();
        return;
    }
    // The beginnings of the faults, written to the same ring (once it is mapped), in order with
    // the ends.
    beganFd = openEvent(PERF_COUNT_SW_PAGE_FAULTS, withKernel, fd);
    if (beganFd < 0 || ioctl(beganFd, PERF_EVENT_IOC_SET_OUTPUT, fd) != 0)
    {
        unsortedReason = refusal("the page faults' beginnings not recorded", errno);
        closeEvents();
        return;
    }
    endedId = eventId(fd);
    beganId = eventId(beganFd);
    if (endedId == 0 || beganId == 0)
    {
        unsortedReason = refusal("the page-fault events' ids not known", errno);
        closeEvents();
    }
}

void ThreadPageFaults::closeEvents() noexcept
{
    if (ring != nullptr)
        munmap(ring, ringBytes);
    ring = nullptr;
    if (beganFd >= 0)
        close(beganFd);
    if (fd >= 0)
        close(fd);
    beganFd = fd = -1;
}

ThreadPageFaults::~ThreadPageFaults()
{
    closeEvents();
}

void ThreadPageFaults::start() noexcept
{
    if (fd >= 0)
        ioctl(fd, PERF_EVENT_IOC_ENABLE, PERF_IOC_FLAG_GROUP);
    else
        minorAtStart = minorFaults();
}

void ThreadPageFaults::stop() noexcept
{
    if (fd >= 0)
        ioctl(fd, PERF_EVENT_IOC_DISABLE, PERF_IOC_FLAG_GROUP);
    else
        unsorted += minorFaults() - minorAtStart;
}

ThreadPageFaults::Counts ThreadPageFaults::take()
{
    Counts counts;
    if (fd < 0)
    {
        counts.memory = unsorted;
        unsorted = 0;
        return counts;
    }
    auto* header = static_cast<perf_event_mmap_page*>(ring);
    const std::uint64_t head = __atomic_load_n(&header->data_head, __ATOMIC_ACQUIRE);
    std::uint64_t tail = header->data_tail;
    if (tail == head)
        return counts;
    const auto* data = static_cast<const char*>(ring) + header->data_offset;
    const std::uint64_t size = header->data_size;
    const auto maps = mappings();
    const auto pageMask = ~std::uintptr_t(sysconf(_SC_PAGESIZE) - 1);
    // The fault under way (begun, not yet ended): its page, and whether the thread slept (was
    // not preempted) since it began.
    bool underWay = false, sleptInIt = false;
    std::uintptr_t pageUnderWay = 0;
    while (tail < head)
    {
        perf_event_header record{};
        std::uint64_t words[3] = {};
        const auto copyOut = [&](std::uint64_t at, void* to, std::size_t bytes) {
            for (std::size_t i = 0; i < bytes; ++i)
                static_cast<char*>(to)[i] = data[(at + i) % size];
        };
        copyOut(tail, &record, sizeof(record));
        if (record.size < sizeof(record))
            break;
        copyOut(tail + sizeof(record), words, std::min<std::size_t>(sizeof(words), record.size - sizeof(record)));
        tail += record.size;
        if (record.type == PERF_RECORD_SAMPLE)
        {
            // In the order of the sample type's bits: the event, the instruction, the address.
            const auto address = std::uintptr_t(words[2]);
            if (words[0] == beganId)
            {
                // A fault that ends as major, or is retried, has no end here: the next one
                // replaces it.
                underWay = true;
                sleptInIt = false;
                pageUnderWay = address & pageMask;
                continue;
            }
            if (words[0] != endedId)
                continue;
            const bool slept = underWay && sleptInIt && pageUnderWay == (address & pageMask);
            underWay = false;
            const auto m = std::find_if(maps.begin(), maps.end(),
                                        [&](const Mapping& x) { return address >= x.start && address < x.end; });
            if (m != maps.end() && m->fileBacked && !m->writable)
                ++counts.code;
            else
            {
                ++(slept ? counts.waited : counts.memory);
                if (!slept)
                    counts.memoryAt.push_back(address);
                if (counts.examples.size() < 8)
                {
                    char text[64];
                    std::snprintf(text, sizeof(text), "%#" PRIxPTR " ", address);
                    std::string example = (slept ? "waited: " : "") + (text + (m != maps.end() ? m->name : std::string("(unmapped)")));
                    // The code that touched it.
                    Dl_info code{};
                    if (dladdr(reinterpret_cast<void*>(words[1]), &code) != 0)
                    {
                        // The offset in the file finds a function the dynamic symbols leave out.
                        std::snprintf(text, sizeof(text), "+%#" PRIxPTR,
                                      std::uintptr_t(words[1]) - reinterpret_cast<std::uintptr_t>(code.dli_fbase));
                        example += std::string(" from ") + (code.dli_sname != nullptr ? code.dli_sname : "?") + " in "
                                   + (code.dli_fname != nullptr ? code.dli_fname : "?") + text;
                    }
                    else
                    {
                        std::snprintf(text, sizeof(text), " from %#" PRIx64, words[1]);
                        example += text;
                    }
                    counts.examples.push_back(example);
                }
            }
        }
        else if (record.type == PERF_RECORD_SWITCH)
        {
            // Slept, not preempted, inside a fault: it waited for the kernel. A fault that
            // begins after the thread woke did not, however soon after.
            if ((record.misc & PERF_RECORD_MISC_SWITCH_OUT) != 0 && (record.misc & PERF_RECORD_MISC_SWITCH_OUT_PREEMPT) == 0)
                sleptInIt = sleptInIt || underWay;
        }
        else if (record.type == PERF_RECORD_LOST)
        {
            // Faults the ring had no room for: counted as memory, never silently dropped.
            counts.memory += long(words[1]);
            underWay = false;
        }
    }
    __atomic_store_n(&header->data_tail, head, __ATOMIC_RELEASE);
    return counts;
}

} // namespace vnt::test
