; Paging without faults (386): translation through the directory and a
; table, an access that spans two pages mapped apart, the accessed and
; dirty bits the processor sets, a new mapping seen after a CR3 load, as
; Intel's 386 manual describes them. pagefault holds #PF.
%include "cputest.inc"
%include "pmode.inc"
        test_begin "paging"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        mov dword [scratch], 0A1B2C3D4h
        call pm_enter
        call pg_setup                           ; EBX: the directory
        mov ax, FLAT_SEL
        mov fs, ax
        ; EDX: scratch's linear address; ESI its page, EDI the next page.
        xor edx, edx
        mov dx, [cs:scratch_seg]
        shl edx, 4
        add edx, scratch
        mov esi, edx
        and esi, ~0FFFh
        lea edi, [esi + 1000h]
        ; 4 MiB + 0 -> scratch's page, 4 MiB + 4 KiB -> the page after it,
        ; 4 MiB + 8 KiB -> scratch's page again (read-only, supervisor).
        lea eax, [esi + PG_P + PG_RW + PG_US]
        mov [fs:ebx + 2000h], eax
        lea eax, [edi + PG_P + PG_RW + PG_US]
        mov [fs:ebx + 2004h], eax
        lea eax, [esi + PG_P]
        mov [fs:ebx + 2008h], eax
        mov ecx, edx
        and ecx, 0FFFh                          ; ECX: scratch's offset in its page

        step "paging on: the low 4 MiB as they were"
        call pg_on
        mov eax, cr0
        shr eax, 31
        expect32 eax, 1
        mov eax, cr3
        mov ebp, ebx
        expect32 eax, ebp
        expect32 [scratch], 0A1B2C3D4h
        expect32 [fs:edx], 0A1B2C3D4h
        mov ebp, 400000h                        ; EBP: the mapped pages

        step "a page mapped elsewhere"
        expect32 [fs:ebp + ecx], 0A1B2C3D4h
        mov dword [fs:ebp + ecx + 4], 55667788h
        expect32 [scratch + 4], 55667788h
        expect32 [fs:ebp + ecx + 2004h], 55667788h  ; a read-only alias reads

        step "the accessed and dirty bits"
        mov eax, [fs:ebx + 2000h]           ; read and written
        and eax, PG_A | PG_D
        expect32 eax, PG_A | PG_D
        mov eax, [fs:ebx + 2008h]           ; read only
        and eax, PG_A | PG_D
        expect32 eax, PG_A
        mov eax, [fs:ebx + 200Ch]           ; not present, never touched
        expect32 eax, 0
        mov eax, [fs:ebx + 4]               ; the directory entry
        and eax, PG_A
        expect32 eax, PG_A

        step "a dword across two pages mapped apart"
        mov word [fs:edi], 00EEh                ; the first bytes of the next page
        mov dword [fs:esi + 0FFCh], 0
        mov eax, [fs:ebp + 0FFEh]               ; 2 bytes of each
        expect32 eax, 00EE0000h
        mov dword [fs:ebp + 0FFDh], 11223344h
        expect8 [fs:esi + 0FFDh], 44h
        expect8 [fs:esi + 0FFFh], 22h
        expect8 [fs:edi], 11h

        step "a new mapping, seen after CR3 is loaded again"
        lea eax, [edi + PG_P + PG_RW + PG_US]
        mov [fs:ebx + 2000h], eax
        mov eax, cr3
        mov cr3, eax
        expect8 [fs:ebp], 11h

        step "paging off"
        call pg_off
        mov eax, cr0
        shr eax, 31
        expect32 eax, 0
        expect32 [scratch + 4], 55667788h
        call pm_leave
        test_end
