/*
 * Routes every component request from the host. An open request builds a JuceAU under the
 * process-wide open lock and stores it as the instance's storage; every other selector goes to the
 * base dispatch. Any exception is turned into a status code, so none escapes through the C entry
 * point.
 */
#include "host/KarvelonAUEntry.h"

#include <memory>
#include <new>

extern "C" ComponentResult KarvelonAUEntry (ComponentParameters* params, JuceAU* self)
{
    if (params == nullptr)
        return AudioUnitStatus::paramErr;

    try
    {
        if (params->what == ComponentSelectors::open)
        {
            const std::lock_guard<std::recursive_mutex> opening (componentOpenLock());
            auto unit = std::make_unique<JuceAU> (params->instance);
            // If construction or PostConstructor throws, the unique_ptr frees the unit; ownership
            // passes to the instance storage only after both succeed.
            unit->PostConstructor();
            SetComponentInstanceStorage (params->instance, unit.release());
            return AudioUnitStatus::noErr;
        }

        return MusicDeviceBase::ComponentEntryDispatch (params, self);
    }
    catch (const std::bad_alloc&)
    {
        return AudioUnitStatus::memoryFull;
    }
    catch (OSStatus status)
    {
        return status;
    }
    catch (long status)
    {
        return (ComponentResult) status;
    }
    catch (short status)
    {
        return status;
    }
    catch (...)
    {
        return AudioUnitStatus::unspecified;
    }
}
