; The alignment check (486 and later): with CR0.AM and EFLAGS.AC set, a
; word, dword or qword access at CPL 3 that is not aligned to its size
; raises #AC (vector 17) with error code 0; bytes, aligned accesses, CPL 0
; and a clear AC never do. The 386 cannot set AC: nothing faults there.
%include "cputest.inc"
%include "pmode.inc"
AC      equ 40000h                      ; EFLAGS bit 18
ID      equ 200000h                     ; EFLAGS bit 21 (the Pentium)
AM      equ 40000h                      ; CR0 bit 18
MODEL   equ 16                          ; [BX + MODEL]: 1 AC can be set; 2 ID too

; misaligned instruction: #AC(0) where the model has AC, else it runs.
%macro misaligned 1+
        test word [bx + MODEL], 1
        jz %%plain
        fault_at 17, 0, %1
        jmp %%done
%%plain:
        no_fault %1
%%done:
%endmacro

; Flips EFLAGS.AC (BP changed; at CPL 3 on an aligned stack).
%macro flip_ac 0
        pushfd
        mov bp, sp
        xor dword [bp], AC
        popfd
%endmacro

        test_begin "acheck"
        mov ds, [cs:scratch_seg]
        call pm_enter
        mov eax, cr0
        or eax, AM
        mov cr0, eax
        mov bx, scratch + 40h           ; BX: 8-aligned
        and bx, 0FFF8h
        mov word [bx + MODEL], 0
        flip_ac                         ; on, if the model has it
        pushfd
        pop eax
        test eax, AC
        jz .no_ac
        or word [bx + MODEL], 1
.no_ac: xor eax, ID                     ; the Pentium can change ID too
        push eax
        popfd
        pushfd
        pop ecx
        xor ecx, eax
        test ecx, ID
        jnz .no_id
        or word [bx + MODEL], 2
.no_id:

        step "CPL 0 is never checked"
        no_fault mov ax, [bx + 1]

        step "CPL 3: misaligned words, dwords and qwords with AC, nothing without"
        call pm_ring3                   ; SP 0FF00h: the word pushes stay aligned
        mov ax, DATA3_SEL
        mov ds, ax
        misaligned mov ax, [bx + 1]
        misaligned mov [bx + 3], ax
        misaligned mov eax, [bx + 2]
        misaligned mov [bx + 6], eax
        misaligned add word [bx + 7], 1
        test word [bx + MODEL], 2
        jz .no_qword
        cpu 586
        fault_at 17, 0, cmpxchg8b [bx + 4]
        cpu 386
.no_qword:
        no_fault mov al, [bx + 1]       ; bytes, and aligned words and dwords
        no_fault mov ax, [bx + 2]
        no_fault mov eax, [bx + 4]
        no_fault mov [bx + 4], eax
        flip_ac
        no_fault mov ax, [bx + 1]
        no_fault mov eax, [bx + 2]
        call pm_ring0
        mov eax, cr0
        and eax, ~AM
        mov cr0, eax
        call pm_leave
        test_end

