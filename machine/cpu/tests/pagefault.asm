; Page faults (386): CR2 the linear address, the error code's P (a
; protection fault, not an absent page), W/R (a write) and U/S (at CPL 3)
; bits, a ring-0 write to a read-only page that does not fault (no WP on
; the 386), as Intel's 386 manual describes #PF.
%include "cputest.inc"
%include "pmode.inc"
        test_begin "pagefault"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        mov dword [scratch], 0
        mov dword [scratch + 4], 0
        call pm_enter
        call pg_setup                           ; EBX: the directory
        mov ax, FLAT_SEL
        mov fs, ax
        xor edx, edx
        mov dx, [cs:scratch_seg]
        shl edx, 4
        add edx, scratch
        mov ecx, edx
        and ecx, 0FFFh                          ; ECX: scratch's offset in its page
        and edx, ~0FFFh                         ; EDX: its page
        ; 4 MiB + 0: absent; + 4 KiB: user, read-only; + 8 KiB: supervisor.
        lea eax, [edx + PG_P + PG_US]
        mov [fs:ebx + 2004h], eax
        lea eax, [edx + PG_P + PG_RW]
        mov [fs:ebx + 2008h], eax
        ; A ring-3 selector for the mapped pages.
        pm_desc FIRST_FREE, 400000h, 2, ACC_DATA | ACC_DPL3, FL_G
        call pg_on
        mov ax, FIRST_FREE | 3
        mov gs, ax

        step "ring 0: an absent page, read and written"
        fault_at 14, 0, mov al, [gs:ecx + 10h]
        mov eax, cr2
        lea esi, [ecx + 400010h]
        expect32 eax, esi
        fault_at 14, 2, mov byte [gs:ecx + 20h], 1
        mov eax, cr2
        lea esi, [ecx + 400020h]
        expect32 eax, esi

        step "ring 0: a read-only page takes a write, a supervisor page a read"
        no_fault mov byte [gs:ecx + 1000h], 5Ah
        no_fault mov al, [gs:ecx + 2000h]
        expect8 al, 5Ah                         ; the same physical page

        step "ring 3: rights of the page"
        call pm_ring3
        mov ax, FIRST_FREE | 3
        mov gs, ax
        no_fault mov al, [gs:ecx + 1000h]       ; user, read-only: reads
        fault_at 14, 7, mov byte [gs:ecx + 1004h], 1  ; P | W | U
        fault_at 14, 5, mov al, [gs:ecx + 2008h]      ; P | U: a supervisor page
        fault_at 14, 4, mov al, [gs:ecx]              ; U: absent
        call pm_ring0
        mov eax, cr2
        lea esi, [ecx + 400000h]
        expect32 eax, esi                       ; the last fault's address

        step "the faulting access left nothing behind"
        expect32 [scratch + 4], 0               ; the refused write

        call pg_off
        call pm_leave
        test_end
