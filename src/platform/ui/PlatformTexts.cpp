/*
 * Turns an errno value into a short French reason, falling back on the C library's text for values
 * the switch does not list.
 */
#include "PlatformTexts.h"

#include <cerrno>
#include <cstring>

namespace granulon {

std::string FrenchSystemReason(int error) {
    switch (error) {
        case EACCES: return "Permission refusée";
        case EPERM: return "Opération non permise";
        case ENOENT: return "Aucun fichier ou dossier de ce nom";
        case ENOTDIR: return "Un élément du chemin n'est pas un dossier";
        case EISDIR: return "C'est un dossier";
        case ENOSPC: return "Plus de place sur le disque";
        case EDQUOT: return "Quota de disque dépassé";
        case EROFS: return "Système de fichiers en lecture seule";
        case EFBIG: return "Fichier trop volumineux";
        case ENAMETOOLONG: return "Nom de fichier trop long";
        case ELOOP: return "Trop de liens symboliques";
        case EIO: return "Erreur d'entrée-sortie";
        case EBUSY: return "Périphérique ou ressource occupé";
        // The limit per process and the one for the whole system read the same to the user.
        case EMFILE:
        case ENFILE: return "Trop de fichiers ouverts";
        case ENOMEM: return "Mémoire insuffisante";
        case EINVAL: return "Argument invalide";
        // The returned string is a copy, so a later strerror call that reuses its buffer cannot
        // change it. This text follows the C locale and may not be French.
        default: return std::strerror(error);
    }
}

}  // namespace granulon
