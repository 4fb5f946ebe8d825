#pragma once

#include "files/FileDescriptor.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

/**
    A path walked name by name as the system walks it, from an open folder to the next, ending in an open
    descriptor of the last folder reached: whatever is renamed or linked in a folder's place afterwards, what
    is done through that descriptor happens in the folder that was walked and checked. A walk can be carried
    from the check that made it to the read or the write that uses it, and be taken further from there.

    Links are read and followed here, not by the system, so that each one is looked at first: in a shared
    folder (sticky, and all may write into it, as /tmp is) a link is followed only when it belongs to the
    walker (the effective user) or to the folder's owner, the rule the system applies where it protects such
    links. Anyone may put a link in /tmp that names a file of someone else's. Relative links are read from
    their own folder, ".." and "." taken where they stand, so that "link/.." is the folder above the link's
    target; at most maxLinksFollowed links are followed in all, as the system follows in one path. Only the
    links the system makes in /proc, to what a process has open (/dev/fd/N and /dev/stdin lead there), are
    followed by the system: their text names no file (a pipe, a file since removed), and no one can change them.
*/
class PathWalk
{
public:
    /** The most links followed in one walk. */
    static constexpr int maxLinksFollowed = 40;

    enum class LastName
    {
        kept,    // the last name is not looked at: a link there is the caller's to follow or refuse
        followed // links at the last name are followed to the end of their chain
    };

    enum class Folders
    {
        mustExist,    // every folder on the way is there
        mayBeMissing, // the path's own last folders may be missing, for a writer to make
    };

    /** What stands for the current folder in the path of a walk from it where the system cannot give that
        folder's path (getcwd fails: the folder lies deeper than PATH_MAX, or was removed). The walk goes on
        from the folder itself all the same; only the messages lack its path. */
    static constexpr const char* unshownCurrentFolder = "(current folder, whose path the system cannot give)";

    /** Walks path: an absolute one from the root, a relative one from the folder that from reached, or without
        from, from the current folder (the process's own, never its path as text). A path that ends in "/", "."
        or ".." names a folder: it is walked whole and name stays empty. */
    PathWalk (const std::string& path, LastName, Folders, const PathWalk* from = nullptr);

    /** Takes the walk to its folder further, from where it stopped, held open since: name is walked as the
        last name, in the folder walked reached, or past its missing folders. A walk that stopped short stops
        here for the same reason. Links followed count on from walked's. */
    PathWalk (const PathWalk& walked, const std::string& name, LastName, Folders);

    PathWalk (PathWalk&&) = default;
    PathWalk& operator= (PathWalk&&) = default;

    /** Why the walk stopped short, as an errno: 0 when it did not. EACCES with refusal set for a link that is
        not followed. */
    int error = 0;

    /** The link that is not followed, in words; empty when none was refused. */
    juce::String refusal;

    /** The deepest folder reached that is there, open for walking from (O_PATH). */
    FileDescriptor folder;

    /** That folder's path: absolute, with no link, "." or "..". Or, from a current folder whose path the system
        cannot give, that folder's path as unshownCurrentFolder followed by the names walked from it. */
    std::string folderPath;

    /** The folders under it that are not there yet, in order (Folders::mayBeMissing). */
    std::vector<std::string> missing;

    /** The last name: as given, or as the last link followed named it. Empty when the path names a folder, or
        when it ends at a file the system's own link led to (endFile). */
    std::string name;

    /** Where the last link followed is one of those the system makes to an open file or folder (in /proc:
        /dev/fd/N and /dev/stdin lead to them), the file it leads to, open as a path (O_PATH): such a file may
        have no name in any folder, and the system follows the link to it, not its text. Not open elsewhere. */
    FileDescriptor endFile;

    /** What is at the end of the walk: endFile, the folder reached when the path names one, or the last name
        there, a link not followed. Fails with errno set. */
    bool lookAtEnd (struct stat& info) const;

    /** Opens what is at the end of the walk with flags, a link at the last name not followed: -1, with errno
        set, where that fails. */
    int openEnd (int flags) const;

    /** The entry at which the walk stopped short, or the link it refused: its path. */
    std::string stoppedAt;

    /** The links followed, in the folders and at the end. */
    int linksFollowed = 0;

    /** Where the chain of links at the end led when the walk stopped short there: the last link's text, read
        from its folder. Empty while no link at the end was followed. */
    std::string chainLeadsTo;

    /** Called as a missing folder is made by this process (not when another made it first): the folder it
        was made in, open, and its name there. */
    using MadeFolder = std::function<void (int parent, const std::string& name)>;

    /** Makes the first missing folder in the folder reached and walks into it; one made by someone else
        meanwhile is walked into as well, unless it is not a folder (a link there is not followed). 0, or the
        errno of the step that failed. */
    int makeNextFolder (const MadeFolder& made = {});

    /** Makes every missing folder, each in the one before, as makeNextFolder makes one: the walk ends in the
        deepest. 0, or the errno of the first that could not be made or entered. */
    int makeMissingFolders (const MadeFolder& made = {});

    /** Walks into the first missing folder as one made before, held open as madeFolder at madePath: the
        very folder made, not whatever has its name by now. */
    void enterMadeFolder (FileDescriptor madeFolder, const std::string& madePath);

    /** The folder's path joined with the missing folders, as text: where the last name lies. */
    std::string lastFolderPath() const;

    /** The folder's path joined with the missing folders and the last name, as text. */
    std::string fullPath() const;

    /** Name in the folder at folderPath, as text. */
    static std::string joined (const std::string& folderPath, const std::string& name);

    /** A walk's path as a juce::File, for messages: one from a current folder whose path cannot be shown is
        kept as it is, where juce::File would take a relative path from the current folder's path. */
    static juce::File asFile (const juce::String& path);

    /** Why an entry of a shared folder, named entryPath and owned by owner, is not the walker's to follow
        (a link) or to replace (a file), in words; empty when it is. folder is the open folder it lies in,
        folderPath its path. The system's own rule for such folders: an entry is the walker's when it belongs
        to the walker or to the folder's owner, or when the folder is not both sticky and writable by all. */
    static juce::String whyNotUsed (int folder, const std::string& folderPath, const std::string& entryPath,
                                    uid_t owner, const char* kind);

private:
    struct Name;

    PathWalk() = default;

    bool startAt (int from, const std::string& fromPath);
    void walk (std::vector<Name> names, LastName, Folders);
    void passMissingFolder (const std::string& text, bool atEnd);
    void openAndLook (const Name&, bool atEnd, LastName, Folders, std::vector<Name>& names);
    bool enterFolder (const std::string& relative);
    void followLink (int link, const std::string& linkPath, uid_t owner, bool atEnd, std::vector<Name>& names);
    void followSystemLink (const std::string& linkName, const std::string& linkPath, bool atEnd);

    JUCE_DECLARE_NON_COPYABLE (PathWalk)
};
